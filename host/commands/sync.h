#pragma once
// The auction synchronisation's requests to the auction services manager, as the host's menu runs
// them with the stored options (no dialog): `receive`, `send` and `round` run them. The job logs
// show as they are written; each request prints its closing line when it ran.
#include <vector>

#include "host/command.h"
#include "host/commands/job_status.h"

namespace host {

// Receives from every active account and site.
RequestEnd ReceiveFromAccounts(CommandContext& context);
// What a send sends: every prepared auction and comment, or only the auctions and the comments
// of the transactions chosen; `again`: the chosen ones although an earlier send of theirs ended
// before the site's answer was saved.
struct SendChoice {
  std::vector<LONG> auctions;
  std::vector<LONG> comments;
  bool again = false;
};
// Sends what `choice` names; afterwards names on the error stream the prepared records whose
// send ended before the site's answer was saved, with the command that sends them again.
RequestEnd SendPrepared(CommandContext& context, const SendChoice& choice = {});

}  // namespace host
