/*
 * Declares the numeric enumerations and HRESULT codes that the object model's properties and
 * methods take and return, so that callers and the implementation agree on the values. The enums
 * are plain unscoped enums, so their names sit in the enclosing scope and convert to LONG
 * implicitly. Several names share one value: adUseClient and adUseClientBatch, and the
 * isolation-level pairs. The error macros are cast to HRESULT, so they compare directly with
 * returned codes.
 */
#pragma once
#include "platform/base/wintypes.h"
// Constants of the data-access object model, with the values the code passes and reads.

enum CursorLocationEnum { adUseNone = 1, adUseServer = 2, adUseClient = 3, adUseClientBatch = 3 };
// adOpenUnspecified is -1 and stands apart from the real cursor kinds, which run from 0 to 3.
enum CursorTypeEnum {
  adOpenUnspecified = -1,
  adOpenForwardOnly = 0,
  adOpenKeyset = 1,
  adOpenDynamic = 2,
  adOpenStatic = 3
};
enum LockTypeEnum {
  adLockUnspecified = -1,
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4
};
// The command kinds are single bits, except adCmdUnknown. Both Execute methods mask options with
// adCmdText|adCmdTable|adCmdStoredProc|adCmdTableDirect (519) to pick the kind, so adCmdUnknown
// (8) and adCmdFile (256) never survive that mask.
enum CommandTypeEnum {
  adCmdUnspecified = -1,
  adCmdUnknown = 8,
  adCmdText = 1,
  adCmdTable = 2,
  adCmdStoredProc = 4,
  adCmdFile = 256,
  adCmdTableDirect = 512
};
// These bits share the options LONG with the command type. adExecuteNoRecords is the one bit the
// Execute methods test: options 0x81 (adCmdText | adExecuteNoRecords) runs text and returns no
// recordset.
enum ExecuteOptionEnum {
  // -1 has every bit set, so both Execute methods compare options with it before masking, rather
  // than reading it as a set of flags.
  adOptionUnspecified = -1,
  adAsyncExecute = 0x10,
  adAsyncFetch = 0x20,
  adAsyncFetchNonBlocking = 0x40,
  adExecuteNoRecords = 0x80,
  adExecuteStream = 0x400,
  adExecuteRecord = 0x800
};
enum ConnectOptionEnum { adConnectUnspecified = -1, adAsyncConnect = 0x10 };
// Open and the busy states are combinable bits. Command's get_State always reports adStateClosed,
// and Connection's reports only Closed or Open.
enum ObjectStateEnum {
  adStateClosed = 0,
  adStateOpen = 1,
  adStateConnecting = 2,
  adStateExecuting = 4,
  adStateFetching = 8
};
// A parameter whose type is adEmpty (0) is coerced as adVariant when Command::raw_Execute runs.
enum DataTypeEnum {
  adEmpty = 0,
  adTinyInt = 16,
  adSmallInt = 2,
  adInteger = 3,
  adBigInt = 20,
  adUnsignedTinyInt = 17,
  adUnsignedSmallInt = 18,
  adUnsignedInt = 19,
  adUnsignedBigInt = 21,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDecimal = 14,
  adNumeric = 131,
  adBoolean = 11,
  adError = 10,
  adUserDefined = 132,
  adVariant = 12,
  adIDispatch = 9,
  adIUnknown = 13,
  adGUID = 72,
  adDate = 7,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adBSTR = 8,
  adChar = 129,
  adVarChar = 200,
  adLongVarChar = 201,
  adWChar = 130,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adBinary = 128,
  adVarBinary = 204,
  adLongVarBinary = 205,
  adChapter = 136,
  adFileTime = 64,
  adPropVariant = 138,
  adVarNumeric = 139,
  adArray = 0x2000
};
enum FieldAttributeEnum {
  adFldUnspecified = -1,
  adFldMayDefer = 0x2,
  adFldUpdatable = 0x4,
  adFldUnknownUpdatable = 0x8,
  adFldFixed = 0x10,
  adFldIsNullable = 0x20,
  adFldMayBeNull = 0x40,
  adFldLong = 0x80,
  adFldRowID = 0x100,
  adFldRowVersion = 0x200,
  adFldCacheDeferred = 0x1000,
  adFldIsChapter = 0x2000,
  adFldNegativeScale = 0x4000,
  adFldKeyColumn = 0x8000,
  adFldIsRowURL = 0x10000,
  adFldIsDefaultStream = 0x20000,
  adFldIsCollection = 0x40000
};
// Command::raw_Execute sends the values of Input, InputOutput and Unknown parameters and binds
// null for Output and ReturnValue ones. InputOutput (3) equals Input|Output.
enum ParameterDirectionEnum {
  adParamUnknown = 0,
  adParamInput = 1,
  adParamOutput = 2,
  adParamInputOutput = 3,
  adParamReturnValue = 4
};
enum ParameterAttributesEnum { adParamSigned = 0x10, adParamNullable = 0x40, adParamLong = 0x80 };
enum AffectEnum { adAffectCurrent = 1, adAffectGroup = 2, adAffectAll = 3, adAffectAllChapters = 4 };
enum SearchDirectionEnum { adSearchForward = 1, adSearchBackward = -1 };
enum FilterGroupEnum {
  adFilterNone = 0,
  adFilterPendingRecords = 1,
  adFilterAffectedRecords = 2,
  adFilterFetchedRecords = 3,
  adFilterPredicate = 4,
  adFilterConflictingRecords = 5
};
enum BookmarkEnum { adBookmarkCurrent = 0, adBookmarkFirst = 1, adBookmarkLast = 2 };
enum PositionEnum { adPosUnknown = -1, adPosBOF = -2, adPosEOF = -3 };
enum EditModeEnum { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2, adEditDelete = 4 };
enum RecordStatusEnum {
  adRecOK = 0,
  adRecNew = 0x1,
  adRecModified = 0x2,
  adRecDeleted = 0x4,
  adRecUnmodified = 0x8,
  adRecInvalid = 0x10,
  adRecMultipleChanges = 0x40,
  adRecPendingChanges = 0x80,
  adRecCanceled = 0x100,
  adRecCantRelease = 0x400,
  adRecConcurrencyViolation = 0x800,
  adRecIntegrityViolation = 0x1000,
  adRecMaxChangesExceeded = 0x2000,
  adRecObjectOpen = 0x4000,
  adRecOutOfMemory = 0x8000,
  adRecPermissionDenied = 0x10000,
  adRecSchemaViolation = 0x20000,
  adRecDBDeleted = 0x40000
};
// adAddNew, adDelete and adUpdate all carry the bit 0x1000000 besides their own. A test with a
// bare & therefore also matches the other two, so compare the masked result with the full value.
enum CursorOptionEnum {
  adHoldRecords = 0x100,
  adMovePrevious = 0x200,
  adAddNew = 0x1000400,
  adDelete = 0x1000800,
  adUpdate = 0x1008000,
  adBookmark = 0x2000,
  adApproxPosition = 0x4000,
  adUpdateBatch = 0x10000,
  adResync = 0x20000,
  adNotify = 0x40000,
  adFind = 0x80000,
  adSeek = 0x400000,
  adIndex = 0x800000
};
enum StreamTypeEnum { adTypeBinary = 1, adTypeText = 2 };
// adLF and adCR equal the character codes of line feed and carriage return; adCRLF is two
// characters, has no single code, and is -1.
enum LineSeparatorEnum { adLF = 10, adCR = 13, adCRLF = -1 };
enum StreamOpenOptionsEnum { adOpenStreamUnspecified = -1, adOpenStreamAsync = 1, adOpenStreamFromRecord = 4 };
enum StreamWriteEnum { adWriteChar = 0, adWriteLine = 1 };
// These are negative, so they stand apart from any count of characters or bytes to read.
enum StreamReadEnum { adReadAll = -1, adReadLine = -2 };
enum SaveOptionsEnum { adSaveCreateNotExist = 1, adSaveCreateOverWrite = 2 };
// adModeReadWrite is Read|Write and adModeShareExclusive (0xc) is DenyRead|DenyWrite. OpenString
// does not use this enum: only Mode=Read in the connection string makes a connection read-only.
enum ConnectModeEnum {
  adModeUnknown = 0,
  adModeRead = 1,
  adModeWrite = 2,
  adModeReadWrite = 3,
  adModeShareDenyRead = 4,
  adModeShareDenyWrite = 8,
  adModeShareExclusive = 0xc,
  adModeShareDenyNone = 0x10
};
// Pairs of names share values (ReadUncommitted/Browse, CursorStability/ReadCommitted,
// Serializable/Isolated), so a switch over this enum can list only one name of each pair.
enum IsolationLevelEnum {
  adXactUnspecified = -1,
  adXactChaos = 0x10,
  adXactReadUncommitted = 0x100,
  adXactBrowse = 0x100,
  adXactCursorStability = 0x1000,
  adXactReadCommitted = 0x1000,
  adXactRepeatableRead = 0x10000,
  adXactSerializable = 0x100000,
  adXactIsolated = 0x100000
};
enum MarshalOptionsEnum { adMarshalAll = 0, adMarshalModifiedOnly = 1 };
enum ResyncEnum { adResyncUnderlyingValues = 1, adResyncAllValues = 2 };
enum CompareEnum { adCompareLessThan = 0, adCompareEqual = 1, adCompareGreaterThan = 2, adCompareNotEqual = 3, adCompareNotComparable = 4 };

// The codes the layer raises, with the values the data-access layer and its providers use.
#define adErrBoundToCommand ((HRESULT)0x800A0E7B)
// Each adErr code lies in 0x800A0000..0x800AFFFF and each DB_E code in 0x80040E00..0x80040EFF, so
// the two groups never collide.
#define adErrItemNotFound ((HRESULT)0x800A0CC1)
#define adErrNoCurrentRecord ((HRESULT)0x800A0BCD)
#define adErrObjectClosed ((HRESULT)0x800A0E78)
#define adErrObjectOpen ((HRESULT)0x800A0E79)
#define adErrFeatureNotAvailable ((HRESULT)0x800A0CB3)
#define adErrInvalidArgument ((HRESULT)0x800A0BB9)
#define adErrProviderNotFound ((HRESULT)0x800A0E7A)
#define adErrInvalidConnection ((HRESULT)0x800A0E7D)
#define adErrIllegalOperation ((HRESULT)0x800A0C93)
#define adErrDataConversion ((HRESULT)0x800A0D5D)
#define adErrInvalidParamInfo ((HRESULT)0x800A0E7C)
#define adErrOperationCancelled ((HRESULT)0x800A0E80)
#define DB_E_ERRORSINCOMMAND ((HRESULT)0x80040E14)
#define DB_E_NOTABLE ((HRESULT)0x80040E37)
#define DB_E_INTEGRITYVIOLATION ((HRESULT)0x80040E2F)
#define DB_E_ERRORSOCCURRED ((HRESULT)0x80040E21)
#define DB_E_CANTCONVERTVALUE ((HRESULT)0x80040E07)
#define DB_E_CONCURRENCYVIOLATION ((HRESULT)0x80040E38)
#define DB_E_TABLEINUSE ((HRESULT)0x80040E40)
#define DB_E_ABORTLIMITREACHED ((HRESULT)0x80040E31)
#define DB_E_OBJECTOPEN ((HRESULT)0x80040E05)
#define DB_E_PARAMNOTOPTIONAL ((HRESULT)0x80040E10)
#define DB_E_BADPARAMETERNAME ((HRESULT)0x80040E0E)
#define DB_E_BADRECORDNUM ((HRESULT)0x80040E42)
#define DB_E_CANCELED ((HRESULT)0x80040E4E)
// What SQL Server's provider reports as E_FAIL with the failure's SQL state has codes of this
// layer's own, so that callers tell them apart: the transaction ended to break a deadlock
// (40001 there, 40P01 on PostgreSQL), ended for another one's concurrent changes (40001), the
// connection to the server broken (08S01).
#define VX_E_DBDEADLOCK ((HRESULT)0x80040EF1)
// These layer codes continue the DB_E range at 0x80040EF1..0x80040EF3, and none equals a DB_E code
// listed here.
#define VX_E_DBSERIALIZATION ((HRESULT)0x80040EF2)
#define VX_E_DBCONNECTIONLOST ((HRESULT)0x80040EF3)
