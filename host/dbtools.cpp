#include "host/dbtools.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/ado/ado.h"
#include "platform/com/boundary.h"
#include "platform/threads/stop.h"
#include "shared/sqltools.h"

namespace host {

void InTransaction(const _ConnectionPtr& connection, const std::function<void()>& work) {
  connection->BeginTrans();
  try {
    work();
    connection->CommitTrans();
  } catch (...) {
    RollBackQuietly(connection);
    throw;
  }
}

void RollBackQuietly(const _ConnectionPtr& connection) noexcept {
  try {
    connection->RollbackTrans();
  } catch (...) {
  }
}

_RecordsetPtr OpenClient(const _ConnectionPtr& connection, const wchar_t* sql, LockTypeEnum lock) {
  _RecordsetPtr rs;
  HRESULT hr = OpenRS(rs, connection, sql, adOpenStatic, lock);
  platform::com::Check(hr);
  return rs;
}

LONG ReserveKeys(const _ConnectionPtr& connection, const wchar_t* table, LONG count, const wchar_t* keyColumn) {
  if (count < 1) _com_issue_error(E_INVALIDARG);
  const CString name = hxSqlQuote(table);
  const bool accounts = name.CompareNoCase(L"reg__Registration") == 0;
  const std::wstring quoted = L"'" + std::wstring(name.GetString()) + L"'";
  auto advanceBy = [&quoted](LONG by) {
    return L"UPDATE kd_keys SET ki_NextId = ki_NextId + " + std::to_wstring(by) + L" WHERE ki_Table = " + quoted;
  };
  const std::wstring update = advanceBy(count);
  const std::wstring select = L"SELECT ki_NextId FROM kd_keys WHERE ki_Table = " + quoted;
  auto reserved = [&] {
    _RecordsetPtr rs = connection->Execute(_bstr_t(select.c_str()), nullptr, adCmdText);
    const LONG first = static_cast<LONG>(rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue()) - count;
    rs->Close();
    return first;
  };
  // Within the caller's transaction, a table that has its row takes no nested one: the row stays
  // locked by the caller's transaction, and a failure here fails that transaction, which is then
  // rolled back whole (keys counted by a failed statement are at most skipped, never given twice).
  // The first keys of a table and an account's keys go the long way below.
  // The count and the new value are asked for in one text (one round trip to a server), without
  // a savepoint of each statement: their failure is the transaction's.
  // While the connection takes keys in blocks (a receive), the keys come from the block kept on
  // it; a block is reserved the same way, and what the job leaves of it is given back at its end
  // when the counter still stands at the block's end.
  if (!accounts && platform::ado::TransactionDepth(connection) > 0) {
    const std::wstring tableName(name.GetString());
    if (const std::optional<LONG> kept = platform::ado::TakeKeys(connection, tableName, count)) return *kept;
    const LONG block = std::max(count, platform::ado::KeyBlockSize(connection));
    const platform::ado::WholeTransactionStatements whole(connection);
    _variant_t affected;
    _RecordsetPtr rs = connection->Execute(_bstr_t((advanceBy(block) + L"; " + select).c_str()), &affected, adCmdText);
    if (static_cast<LONG>(affected) > 0 && !rs->GetadoEOF()) {
      const LONG first = static_cast<LONG>(rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue()) - block;
      if (block > count)
        platform::ado::KeepKeys(connection, tableName, first + count, first + block, [quoted](LONG next, LONG end) {
          return L"UPDATE kd_keys SET ki_NextId = " + std::to_wstring(next) + L" WHERE ki_Table = " + quoted +
                 L" AND ki_NextId = " + std::to_wstring(end);
        });
      return first;
    }
  }
  // Keys are reserved inside a transaction, never outside one: within the caller's (as a nested
  // one) or in one of its own, which takes the database's write lock at its start, so two
  // processes never receive the same keys. When another process holds the lock past the busy
  // timeout, beginning fails after that one wait and nothing is reserved.
  LONG refused = 0;
  for (int attempt = 0;; ++attempt) {
    connection->BeginTrans();
    bool inserting = false;
    try {
      _variant_t affected;
      connection->Execute(_bstr_t(update.c_str()), &affected, kCmdTextNoRecords);
      LONG first = 1;
      if (static_cast<LONG>(affected) > 0) {
        first = reserved();
      } else {
        if (keyColumn && *keyColumn) {
          CString highest;
          highest.Format(L"SELECT MAX(%s) FROM %s", keyColumn, table);
          _RecordsetPtr rs = OpenClient(connection, highest, adLockReadOnly);
          _variant_t top = rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue();
          if (top.vt != VT_NULL && top.vt != VT_EMPTY) first = static_cast<LONG>(top) + 1;
          if (first < 1) first = 1;
        }
        inserting = true;
        const std::wstring insert =
            L"INSERT INTO kd_keys (ki_Table, ki_NextId) VALUES (" + quoted + L", " + std::to_wstring(first + count) + L")";
        connection->Execute(_bstr_t(insert.c_str()), nullptr, kCmdTextNoRecords);
      }
      // An account's rights carry its id in 16 bits: from 65,536 on an account would share the
      // rights of another one, so such ids are never handed out.
      if (accounts && first > kHighestAccountId - count + 1) {
        refused = first + count - 1;
        connection->RollbackTrans();
        break;
      }
      connection->CommitTrans();
      return first;
    } catch (const _com_error&) {
      RollBackQuietly(connection);
      if (inserting && attempt == 0) continue;  // another process created the row meanwhile
      throw;
    } catch (...) {
      RollBackQuietly(connection);
      throw;
    }
  }
  CString text;
  text.Format(L"Nie można dodać kolejnego konta serwisu aukcyjnego: identyfikator konta %ld przekracza najwyższy "
              L"dopuszczalny (%ld).",
              refused, kHighestAccountId);
  platform::com::Raise(E_FAIL, text.GetString(), L"Vantor.Host");
}

const wchar_t* DatabaseFailureReason(HRESULT hr) {
  switch (hr) {
    case DB_E_ABORTLIMITREACHED:
      return platform::StopRequested() ? L"przerwano czekanie na bazę danych zajętą przez inny program"
                                       : L"baza danych jest zajęta przez inny program";
    case static_cast<HRESULT>(0x80040E09): return L"brak uprawnień do zmiany bazy danych";
    case STG_E_MEDIUMFULL: return L"na dysku nie ma miejsca";
    case DB_E_CANCELED: return L"serwer bazy danych przerwał polecenie: przekroczyło limit czasu albo je anulowano";
    case VX_E_DBDEADLOCK:
      return L"serwer bazy danych przerwał transakcję, by zakończyć wzajemne oczekiwanie transakcji (zakleszczenie); "
             L"można spróbować ponownie";
    case VX_E_DBSERIALIZATION:
      return L"serwer bazy danych przerwał transakcję, bo jednocześnie zmieniła te same dane inna transakcja; można "
             L"spróbować ponownie";
    case VX_E_DBCONNECTIONLOST: return L"utracono połączenie z serwerem bazy danych";
    default: return nullptr;
  }
}

}  // namespace host
