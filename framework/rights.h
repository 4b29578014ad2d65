#pragma once
// The numbers of an account's own rights in the host's user rights (IHxAppServices::CheckRight,
// kd_UserRight): the account's id in the upper 16 bits, the kind in the lower ones. The host
// grants and removes them, the synchronisations ask for them.
#include "platform/base/wintypes.h"

namespace zephra {

inline constexpr LONG kAccountRightReceive = 1;
inline constexpr LONG kAccountRightSendAuctions = 2;
inline constexpr LONG kAccountRightSendComments = 3;

// The highest account id: a right holds it in 16 bits, so the host hands out none above.
inline constexpr LONG kHighestAccountId = 0xFFFF;

// The right of kind `kind` over account `account` (bits of either beyond their 16 are dropped).
constexpr LONG AccountRight(LONG account, LONG kind) {
  return static_cast<LONG>((static_cast<ULONG>(account) << 16) | (static_cast<ULONG>(kind) & 0xFFFFu));
}

}  // namespace zephra
