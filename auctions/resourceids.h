#pragma once
// The ids of Lotrix's resources that more than one source uses (the strings' texts are in the
// module's table, module.cpp). An id that one source alone uses is named there.
#include "platform/base/wintypes.h"

// The module's icon, which its dialogs show.
inline constexpr UINT kIconLotrix = 128;
// "Ostatnia operacja nie powiodła się.": a failed step's line in a job log.
inline constexpr UINT kStrLastOperationFailed = 125;
// "Błąd": the caption of an error's message box.
inline constexpr UINT kStrErrorCaption = 187;
