#pragma once
// The product database's tools that the host's rooms share: transactions that roll back on any
// failure, client-side reads, keys reserved from the key table, and the program's words for the
// database's failures. They use the connection alone, never the host.
#include <functional>

#include "framework/rights.h"
#include "framework/zephra.h"

namespace host {

// Runs `work` in one transaction of `connection` (nested in the caller's when there is one):
// committed when it returns, rolled back when it raises, and what it raised is raised again.
void InTransaction(const _ConnectionPtr& connection, const std::function<void()>& work);
// Rolls back the connection's innermost transaction after a failure, passing over a failure of
// the rollback itself (the first failure is the one to tell).
void RollBackQuietly(const _ConnectionPtr& connection) noexcept;

// A static client-side recordset of `sql` with lock `lock`; raises what the open failed with.
_RecordsetPtr OpenClient(const _ConnectionPtr& connection, const wchar_t* sql, LockTypeEnum lock);

// The highest account (reg__Registration) id, which ReserveKeys refuses to pass with an error, and
// the numbers of an account's rights: framework/rights.h.
using zephra::AccountRight;
using zephra::kHighestAccountId;

// Reserves `count` consecutive keys of `table` from the key table; safe between processes. A
// table met for the first time starts at 1, or after the largest `keyColumn` value it holds.
LONG ReserveKeys(const _ConnectionPtr& connection, const wchar_t* table, LONG count, const wchar_t* keyColumn = nullptr);

// The program's words for a failure of the database that it tells apart ("baza danych jest zajęta
// przez inny program", "na dysku nie ma miejsca", ...), or null for any other.
const wchar_t* DatabaseFailureReason(HRESULT hr);

}  // namespace host
