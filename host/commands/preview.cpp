// `vantor preview OBJECT RECORD [FILE.html]`: the HTML preview of one record through the data
// definition and stylesheet stored for its object type.
#include <cstdio>
#include <string>

#include "host/command.h"
#include "host/host.h"
#include "shared/db2html.h"

namespace {

int Preview(host::CommandContext& context) {
  LONG object = 0, record = 0;
  // The object and record numbers are both required and must be positive; an optional third
  // argument names the output file.
  if (context.args.size() < 2 || !host::ParsePositive(context.args[0], object) ||
      !host::ParsePositive(context.args[1], record)) {
    host::Write(stderr, L"vantor: użycie: vantor preview OBIEKT REKORD [PLIK.html] (numery: liczby dodatnie)\n");
    return 2;
  }
  // The target path is checked before the transform runs, so an irregular file is refused without
  // doing the work.
  if (context.args.size() >= 3)
    if (const int refused = host::RefuseIrregularFile(context.args[2])) return refused;
  CDB2html preview;
  const CString html = preview.Transform2Html(static_cast<LONG>(object), static_cast<LONG>(record), false);
  // An empty result counts as failure; the message names the possible causes: a missing
  // definition, stylesheet or data.
  if (html.IsEmpty()) {
    CString text;
    text.Format(L"vantor: podgląd obiektu %ld, rekordu %ld jest pusty (brak definicji, arkusza stylów lub danych)\n",
                static_cast<LONG>(object), static_cast<LONG>(record));
    host::Write(stderr, text.GetString());
    return 1;
  }
  // With two arguments, the HTML goes to standard output.
  if (context.args.size() < 3) {
    host::Write(stdout, html.GetString());
    return 0;
  }
  const std::string path = context.args[2];
  // "wb" creates the file or truncates an existing one.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    host::Write(stderr, L"vantor: nie można zapisać pliku " + host::Widen(path) + L"\n");
    return 1;
  }
  host::Write(file, html.GetString());
  // Buffered output is only flushed at fclose, so a failed write may first show up in its result.
  const bool ok = std::fclose(file) == 0;
  if (!ok) {
    host::Write(stderr, L"vantor: nie można zapisać pliku " + host::Widen(path) + L"\n");
    return 1;
  }
  return 0;
}

}  // namespace

VANTOR_COMMAND(.name = "preview",
               .usage = L"  preview OBIEKT REKORD [PLIK.html]\n"
                        L"             podgląd HTML rekordu według definicji danych typu obiektu\n"
                        L"             (1: użytkownik, 2: zadanie dziennika)\n",
               .order = 40, .run = Preview, .readOnly = true, .maxArgs = 3);
