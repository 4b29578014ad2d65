#pragma once
// The object locks of the synchronisations (kd_blokada rows: object type, object id, extra id 0),
// which two workstations never run at once: object type 726, one object per job. The servers
// take them (CHxObjectLock), the host names them to its user.
#include "platform/base/wintypes.h"

namespace zephra {

inline constexpr LONG kSyncLockType = 726;
inline constexpr LONG kSyncLockZone = 1;  // the seller-zone jobs
inline constexpr LONG kSyncLockParams = 10;
inline constexpr LONG kSyncLockReceive = 11;
inline constexpr LONG kSyncLockSend = 12;

}  // namespace zephra
