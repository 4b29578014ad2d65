// The object model as the code calls it: connections, commands with output parameters,
// client-side recordsets (editing, detaching, batch updates, filter, find, sort, clone),
// fabricated exchange containers, errors and streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/ado/ado.h"
#include "platform/base/utf8.h"
#include "testing/support/temp_folder.h"
#include "testing/support/test_database.h"
#include "platform/registry/registry.h"

namespace {

// Runs `f` and returns the code of the COM error it throws, or S_OK when it throws none; other
// exceptions pass through to the test.
HRESULT HrOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const _com_error& e) {
    return e.Error();
  }
  return S_OK;
}

// The description of the COM error `f` throws, or an empty string when there is none or it has no
// description.
std::wstring DescriptionOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const _com_error& e) {
    return std::wstring(static_cast<const wchar_t*>(e.Description()) ? static_cast<const wchar_t*>(e.Description()) : L"");
  }
  return L"";
}

// Each test gets its own database file in a temporary folder, holding au__Auction with three rows:
// A1 (quantity 3, price 12.5, sold, ends in March 2024), A2 (quantity 7, price 0.5, no end) and A3
// (quantity 1, no price, ends in December 2023).
class AdoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = platform::utf8::ToWide(folder_.Database("p.db"));
    conn_.CreateInstance(__uuidof(Connection));
    ASSERT_TRUE(conn_);
    conn_->Open(_bstr_t((L"Data Source=" + source_).c_str()));
    conn_->Execute(L"CREATE TABLE au__Auction (au_Id int IDENTITY(1,1) PRIMARY KEY, au_Number varchar(20) NOT NULL, "
                   L"au_Title nvarchar(10) NULL, au_Price money NULL, au_End datetime NULL, au_Sold bit NULL, "
                   L"au_Qty int NULL)",
                   nullptr, adCmdText | adExecuteNoRecords);
    conn_->Execute(L"INSERT INTO au__Auction (au_Number, au_Title, au_Price, au_End, au_Sold, au_Qty) VALUES "
                   L"('A1', N'Łódka', 12.5, '2024-03-01 12:00:00', 1, 3), ('A2', 'stamp', 0.5, NULL, 0, 7), "
                   L"('A3', 'Coin', NULL, '2023-12-24', 0, 1)");
  }
  void TearDown() override { conn_ = nullptr; }
  // A client-side static recordset on the fixture's connection; with the default batch-optimistic
  // lock its edits stay in memory until UpdateBatch.
  _RecordsetPtr OpenClient(const wchar_t* sql, LockTypeEnum lock = adLockBatchOptimistic) {
    _RecordsetPtr rs(__uuidof(Recordset));
    rs->CursorLocation = adUseClient;
    rs->Open(sql, _variant_t(static_cast<IDispatch*>(conn_.GetInterfacePtr())), adOpenStatic, lock, adCmdText);
    return rs;
  }
  // Counts the rows that match the condition, through a query of its own, so tests can see what
  // was really written rather than what a recordset holds.
  LONG Count(const wchar_t* where) {
    _RecordsetPtr rs = conn_->Execute((std::wstring(L"SELECT COUNT(*) FROM au__Auction WHERE ") + where).c_str());
    return rs->Fields->Item[0L]->Value;
  }
  testtemp::TempFolder folder_{"vx_ado_obj"};
  std::wstring source_;  // the database's file or address
  _ConnectionPtr conn_;
};

_RecordsetPtr Container() {
  // The shape of an exchange container: fields appended, then opened with no source.
  _RecordsetPtr rs;
  EXPECT_EQ(rs.CreateInstance(__uuidof(Recordset), nullptr, 0x17), S_OK);
  rs->Fields->Append(L"id", adInteger, 4, static_cast<FieldAttributeEnum>(100));
  rs->Fields->Append(L"name", adVarWChar, 5, static_cast<FieldAttributeEnum>(100));
  rs->Fields->Append(L"note", adLongVarWChar, 16, static_cast<FieldAttributeEnum>(100));
  rs->Fields->Append(L"price", adCurrency, 8, static_cast<FieldAttributeEnum>(100));
  rs->Fields->Append(L"date", adDate, 8, static_cast<FieldAttributeEnum>(100));
  rs->Fields->Append(L"flag", adBoolean, 1, static_cast<FieldAttributeEnum>(4));
  rs->Fields->Append(L"cat_id", adInteger, 4, static_cast<FieldAttributeEnum>(100));
  rs->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
  return rs;
}

// A row added with id and name; cat_id is set only when given, so the rows without it stay Null
// for the filter tests.
void AddRow(const _RecordsetPtr& rs, int id, const wchar_t* name, const _variant_t& cat = _variant_t()) {
  rs->AddNew();
  rs->Fields->Item[L"id"]->Value = _variant_t(id);
  rs->Fields->Item[L"name"]->Value = name;
  if (cat.vt != VT_EMPTY) rs->Fields->Item[L"cat_id"]->Value = cat;
  rs->Update();
}

// The ids of the rows the recordset shows, from the first on, leaving it at EOF; an empty
// recordset gives an empty list without moving.
std::vector<int> Ids(const _RecordsetPtr& rs) {
  std::vector<int> ids;
  if (rs->RecordCount == 0) return ids;
  rs->MoveFirst();
  while (!rs->adoEOF) {
    ids.push_back(rs->Fields->Item[L"id"]->Value);
    rs->MoveNext();
  }
  return ids;
}

}  // namespace

// Every class is made by its class id; a closed connection refuses Execute, and a provider other
// than the engine's is not found.
TEST(AdoClasses, CreatableByClassIdWithDispatchInterfaces) {
  for (const CLSID* clsid : {&__uuidof(Connection), &__uuidof(Command), &__uuidof(Recordset), &__uuidof(Stream)}) {
    IDispatchPtr obj;
    EXPECT_EQ(obj.CreateInstance(*clsid), S_OK);
    EXPECT_TRUE(obj);
  }
  _ConnectionPtr c(__uuidof(Connection));
  EXPECT_EQ(c->State, adStateClosed);
  EXPECT_EQ(HrOf([&] { c->Open(L"Provider=SQLOLEDB;Data Source=x"); }), adErrProviderNotFound);
  EXPECT_EQ(HrOf([&] { c->Execute(L"SELECT 1"); }), adErrObjectClosed);
}

TEST_F(AdoTest, ValuesComeBackAsTheVariantTypesOfTheirColumns) {
  _RecordsetPtr rs = conn_->Execute(L"SELECT * FROM au__Auction ORDER BY au_Id");
  FieldsPtr f = rs->Fields;
  EXPECT_EQ(f->Count, 7);
  // Fields are found by name case-insensitively, so "AU_ID" finds au_Id.
  EXPECT_EQ(f->Item[L"AU_ID"]->GetValue().vt, VT_I4);
  EXPECT_EQ(f->Item[L"au_Number"]->GetValue().vt, VT_BSTR);
  EXPECT_EQ(f->Item[L"au_Price"]->GetValue().vt, VT_CY);
  // Money comes back as a currency in units of 1/10000: 12.5 is 125000.
  EXPECT_EQ(f->Item[L"au_Price"]->GetValue().cyVal.int64, 125000);
  EXPECT_EQ(f->Item[L"au_End"]->GetValue().vt, VT_DATE);
  EXPECT_EQ(f->Item[L"au_Sold"]->GetValue().vt, VT_BOOL);
  EXPECT_EQ(f->Item[L"au_Sold"]->GetValue().boolVal, VARIANT_TRUE);
  EXPECT_EQ(f->Item[L"au_Title"]->Type, adVarWChar);
  EXPECT_EQ(f->Item[L"au_Title"]->DefinedSize, 10);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(f->Item[L"au_Title"]->Value))), L"Łódka");
  EXPECT_EQ(f->Item[L"au_Id"]->Attributes & adFldKeyColumn, adFldKeyColumn);
  // The second row is A2, whose end date is Null.
  rs->MoveNext();
  EXPECT_EQ(f->Item[L"au_End"]->GetValue().vt, VT_NULL);
  LONG qty = f->Item[L"au_Qty"]->Value;
  EXPECT_EQ(qty, 7);
  EXPECT_EQ(static_cast<LONG>(rs->GetCollect(L"au_Qty")), 7);
  EXPECT_EQ(HrOf([&] { f->Item[L"missing"]; }), adErrItemNotFound);
  rs->MoveLast();
  rs->MoveNext();
  EXPECT_TRUE(rs->adoEOF);
  // Past the last row there is no current record, and reading a value is refused.
  EXPECT_EQ(HrOf([&] { f->Item[L"au_Id"]->GetValue(); }), adErrNoCurrentRecord);
  rs->Close();
  EXPECT_EQ(HrOf([&] { rs->MoveFirst(); }), adErrObjectClosed);
}

TEST_F(AdoTest, ComputedColumnsComeBackWithTheServersTypes) {
  _RecordsetPtr rs = conn_->Execute(
      L"SELECT CONVERT(bit, au_Qty) AS b, CAST(au_Sold AS bit) AS c, CONVERT(datetime, '20240105') AS d, "
      L"GETDATE() AS now, (SELECT MAX(au_End) FROM au__Auction) AS last, "
      L"(SELECT SUM(au_Price * au_Qty) FROM au__Auction WHERE au_Id = 1) AS total, CONVERT(money, au_Qty) AS m, "
      L"(SELECT COUNT(*) FROM au__Auction) AS n, ISNULL(au_End, GETDATE()) AS ends, au_Qty > 2 AS big "
      L"FROM au__Auction WHERE au_Id = 1");
  FieldsPtr f = rs->Fields;
  // CONVERT(bit, au_Qty) of A1's quantity 3 gives true.
  EXPECT_EQ(f->Item[L"b"]->GetValue().vt, VT_BOOL);
  EXPECT_EQ(f->Item[L"b"]->GetValue().boolVal, VARIANT_TRUE);
  EXPECT_EQ(f->Item[L"c"]->GetValue().vt, VT_BOOL);
  EXPECT_EQ(f->Item[L"d"]->GetValue().vt, VT_DATE);
  EXPECT_EQ(f->Item[L"d"]->GetValue().date, 45296.0);  // 5 January 2024
  EXPECT_EQ(f->Item[L"now"]->GetValue().vt, VT_DATE);
  EXPECT_EQ(f->Item[L"last"]->GetValue().vt, VT_DATE);
  EXPECT_EQ(f->Item[L"total"]->GetValue().vt, VT_CY);
  EXPECT_EQ(f->Item[L"total"]->GetValue().cyVal.int64, 375000);  // 12.5 x 3
  EXPECT_EQ(f->Item[L"m"]->GetValue().vt, VT_CY);
  EXPECT_EQ(f->Item[L"n"]->GetValue().vt, VT_I4);
  EXPECT_EQ(f->Item[L"ends"]->GetValue().vt, VT_DATE);
  // An expression whose type the statement does not say is typed by its values, as before.
  EXPECT_EQ(f->Item[L"big"]->GetValue().vt, VT_I4);
}

TEST_F(AdoTest, ViewColumnsThatComputeFlagsDatesAndMoneyKeepTheirTypesWithOrWithoutRows) {
  conn_->Execute(L"CREATE VIEW vw_Sold AS SELECT au_Id, CAST(CASE WHEN au_Qty > 2 THEN 1 ELSE 0 END AS bit) AS many, "
                 L"ISNULL(au_End, CONVERT(datetime, '2000-01-01')) AS ends, au_Price * au_Qty AS worth, "
                 L"a.au_Title AS title FROM au__Auction AS a",
                 nullptr, adCmdText | adExecuteNoRecords);
  // The condition au_Id = 0 finds no row, so the types must come from the view's definition alone;
  // the value checks are skipped for it.
  for (const wchar_t* where : {L"au_Id = 1", L"au_Id = 0"}) {
    SCOPED_TRACE(where);
    for (const wchar_t* select : {L"SELECT * FROM vw_Sold WHERE ", L"SELECT v.many, v.ends, v.worth FROM vw_Sold v WHERE "}) {
      _RecordsetPtr rs = OpenClient((std::wstring(select) + where).c_str());
      FieldsPtr f = rs->Fields;
      EXPECT_EQ(f->Item[L"many"]->Type, adBoolean);
      EXPECT_EQ(f->Item[L"ends"]->Type, adDBTimeStamp);
      EXPECT_EQ(f->Item[L"worth"]->Type, adCurrency);
      if (rs->adoEOF) continue;
      EXPECT_EQ(f->Item[L"many"]->GetValue().vt, VT_BOOL);
      EXPECT_EQ(f->Item[L"many"]->GetValue().boolVal, VARIANT_TRUE);
      EXPECT_EQ(f->Item[L"ends"]->GetValue().vt, VT_DATE);
      // 12.5 x 3 is 37.5, which is 375000 in currency units.
      EXPECT_EQ(f->Item[L"worth"]->GetValue().cyVal.int64, 375000);
    }
  }
  // A view defined again is read with its new types.
  conn_->Execute(L"DROP VIEW vw_Sold", nullptr, adCmdText | adExecuteNoRecords);
  conn_->Execute(L"CREATE VIEW vw_Sold AS SELECT au_Id, CONVERT(int, au_Sold) AS many FROM au__Auction", nullptr,
                 adCmdText | adExecuteNoRecords);
  _RecordsetPtr rs = OpenClient(L"SELECT * FROM vw_Sold WHERE au_Id = 1");
  EXPECT_EQ(rs->Fields->Item[L"many"]->Type, adInteger);
  EXPECT_EQ(rs->Fields->Item[L"many"]->GetValue().vt, VT_I4);
}

TEST_F(AdoTest, FailuresCarryTheirCodesDescriptionsAndErrorsCollection) {
  conn_->Execute(L"CREATE TABLE kd_blokada (obid int, obextra int, obtype int, workstation varchar(15), "
                 L"username varchar(50), CONSTRAINT pk PRIMARY KEY (obtype, obid, obextra))");
  const wchar_t* lock = L"INSERT INTO kd_blokada (obid, obextra, obtype, workstation, username) VALUES (1, 0, 726, 'WS', 'jan')";
  conn_->Execute(lock, nullptr, adCmdText | adExecuteNoRecords);
  // Inserting the same key again through Execute fails as an error in the command.
  EXPECT_EQ(HrOf([&] { conn_->Execute(lock, nullptr, adCmdText | adExecuteNoRecords); }), DB_E_ERRORSINCOMMAND);
  EXPECT_NE(DescriptionOf([&] { conn_->Execute(lock, nullptr, 0x81); }).find(L"UNIQUE"), std::wstring::npos);
  ErrorsPtr errors = conn_->Errors;
  // The Errors collection holds the last failure's single error.
  ASSERT_EQ(errors->Count, 1);
  EXPECT_EQ(errors->Item[0L]->Number, DB_E_ERRORSINCOMMAND);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(errors->Item[0L]->SQLState))), L"23000");
  EXPECT_NE(errors->Item[0L]->NativeError, 0);
  EXPECT_EQ(HrOf([&] { conn_->Execute(L"SELECT * FROM nowhere"); }), DB_E_NOTABLE);
  EXPECT_EQ(HrOf([&] { conn_->Execute(L"SELEKT 1"); }), DB_E_ERRORSINCOMMAND);
  // The same duplicate written back from an updatable recordset is an integrity violation.
  _RecordsetPtr rs = OpenClient(L"SELECT * FROM kd_blokada", adLockOptimistic);
  rs->AddNew();
  rs->Fields->Item[L"obid"]->Value = _variant_t(1);
  rs->Fields->Item[L"obextra"]->Value = _variant_t(0);
  rs->Fields->Item[L"obtype"]->Value = _variant_t(726);
  EXPECT_EQ(HrOf([&] { rs->Update(); }), DB_E_INTEGRITYVIOLATION);
  // Cancelling the rejected new row leaves only the row already there.
  rs->CancelUpdate();
  EXPECT_EQ(rs->RecordCount, 1);
}

TEST_F(AdoTest, CommandParametersAndOutputMarker) {
  _CommandPtr cmd(__uuidof(Command));
  cmd->ActiveConnection = conn_;
  cmd->PutRefActiveConnection(conn_);
  // The leading "?=" marker hands the statement's value to the first parameter, an output one; the
  // rest are inputs for the markers that follow.
  cmd->CommandText = L"SELECT ?=CONVERT( int, COUNT(*)) FROM au__Auction WHERE au_Qty > ? AND au_Number <> ?";
  cmd->CommandType = adCmdText;
  cmd->Parameters->Append(cmd->CreateParameter(L"PARAM0", adInteger, adParamOutput, 4));
  cmd->Parameters->Append(cmd->CreateParameter(L"PARAM1", adInteger, adParamInput, 4, _variant_t(2)));
  cmd->Parameters->Append(cmd->CreateParameter(L"PARAM2", adVarWChar, adParamInput, 2, L"A2xxx"));  // cut to "A2"
  cmd->Execute(nullptr, nullptr, adCmdText | adExecuteNoRecords);
  // Parameters are found by name case-insensitively.
  _variant_t out = cmd->Parameters->Item[L"param0"]->Value;
  EXPECT_EQ(out.vt, VT_I4);
  // Rows with a quantity above 2 are A1 and A2; excluding "A2" leaves 1.
  EXPECT_EQ(out.lVal, 1);
  // Parameters bind values: quotes in text need no doubling and cannot break the statement.
  _CommandPtr ins(__uuidof(Command));
  ins->PutRefActiveConnection(conn_);
  ins->CommandText = L"INSERT INTO au__Auction (au_Number, au_Title) VALUES (?, ?)";
  ins->Parameters->Append(ins->CreateParameter(L"a", adVarChar, adParamInput, 20, L"O'Brien"));
  ins->Parameters->Append(ins->CreateParameter(L"b", adVarWChar, adParamInput, 10, L"x'); DROP TABLE au__Auction;--"));
  _variant_t affected;
  // An insert gives a closed recordset, not none, and reports one row affected.
  _RecordsetPtr none = ins->Execute(&affected, nullptr, adCmdText);
  EXPECT_EQ(affected.lVal, 1);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->State, adStateClosed);
  // The check is written as literal SQL, so its quotes are doubled here, unlike the bound values.
  EXPECT_EQ(Count(L"au_Number = 'O''Brien' AND au_Title = 'x''); DROP '"), 1);
  _CommandPtr orphan(__uuidof(Command));
  orphan->CommandText = L"SELECT 1";
  // A command without a connection cannot run.
  EXPECT_EQ(HrOf([&] { orphan->Execute(); }), adErrInvalidConnection);
}

TEST_F(AdoTest, DetachedBatchEditsAreWrittenBackByKey) {
  _RecordsetPtr rs = OpenClient(L"SELECT au_Id, au_Number, au_Title, au_Qty FROM au__Auction ORDER BY au_Id");
  // Detached: the recordset has no connection, and its edits can only be kept until one is given
  // back.
  rs->PutRefActiveConnection(nullptr);
  EXPECT_EQ(rs->GetActiveConnection().pdispVal, nullptr);
  rs->MoveFirst();
  rs->Fields->Item[L"au_Title"]->Value = L"Łódź-and-more";  // nvarchar(10): cut to 10 characters
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->Fields->Item[L"au_Title"]->Value))), L"Łódź-and-m");
  // OriginalValue keeps the value as read until the batch is written.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->Fields->Item[L"au_Title"]->OriginalValue))), L"Łódka");
  rs->Update();
  rs->MoveNext();
  // The second row, A2, is marked deleted.
  rs->Delete(adAffectCurrent);
  rs->AddNew();
  rs->Fields->Item[L"au_Number"]->Value = L"A9";
  rs->Fields->Item[L"au_Qty"]->Value = _variant_t(9);
  rs->Update();
  // Three read, one deleted and one added still make three rows shown.
  EXPECT_EQ(rs->RecordCount, 3);
  EXPECT_EQ(Count(L"au_Number = 'A9'"), 0);  // nothing written while detached
  rs->Filter = static_cast<long>(adFilterPendingRecords);
  EXPECT_EQ(rs->RecordCount, 3);  // modified, deleted and new
  rs->Filter = static_cast<long>(adFilterNone);
  // Without a connection the batch cannot be written, and its changes stay pending.
  EXPECT_EQ(HrOf([&] { rs->UpdateBatch(adAffectAll); }), adErrInvalidConnection);
  rs->PutRefActiveConnection(conn_);
  rs->UpdateBatch(adAffectAll);
  EXPECT_EQ(Count(L"au_Title = N'Łódź-and-m'"), 1);
  EXPECT_EQ(Count(L"au_Number = 'A2'"), 0);
  EXPECT_EQ(Count(L"au_Number = 'A9' AND au_Qty = 9"), 1);
  rs->MoveLast();
  // The added row gets the next identity, 4, from the database.
  EXPECT_EQ(rs->GetFields()->GetItem(L"au_Id")->GetValue().lVal, 4);  // the new key came back
  EXPECT_EQ(rs->Status, adRecUnmodified);
}

TEST_F(AdoTest, BatchUpdateIsAllOrNothingAndDetectsChangedRows) {
  _RecordsetPtr rs = OpenClient(L"SELECT * FROM au__Auction ORDER BY au_Id");
  rs->MoveFirst();
  // Moving to the next row ends the first row's edit, so both rows are pending in the batch.
  rs->Fields->Item[L"au_Qty"]->Value = _variant_t(100);
  rs->MoveNext();
  rs->Fields->Item[L"au_Qty"]->Value = _variant_t(200);
  rs->Update();
  conn_->Execute(L"DELETE FROM au__Auction WHERE au_Number = 'A2'");  // another workstation
  // A2's update finds no row by its key, and the whole batch fails.
  EXPECT_EQ(HrOf([&] { rs->UpdateBatch(adAffectAll); }), DB_E_CONCURRENCYVIOLATION);
  EXPECT_EQ(Count(L"au_Qty = 100"), 0);  // the first row was rolled back with the batch
  rs->CancelBatch(adAffectAll);
  rs->MoveFirst();
  // After CancelBatch the first row has its value as read, 3, again.
  EXPECT_EQ(static_cast<LONG>(rs->Fields->Item[L"au_Qty"]->Value), 3);
}

TEST_F(AdoTest, ReadOnlyRecordsetsRefuseEditing) {
  _RecordsetPtr rs = OpenClient(L"SELECT * FROM au__Auction", adLockReadOnly);
  EXPECT_EQ(HrOf([&] { rs->AddNew(); }), adErrFeatureNotAvailable);
  EXPECT_EQ(HrOf([&] { rs->Fields->Item[L"au_Qty"]->Value = _variant_t(1); }), adErrFeatureNotAvailable);
  EXPECT_FALSE(rs->Supports(adUpdateBatch));
  EXPECT_TRUE(rs->Supports(adBookmark));
  // An optimistic lock writes each change when it is made, with no batch.
  _RecordsetPtr imm = OpenClient(L"SELECT * FROM au__Auction WHERE au_Number = 'A3'", adLockOptimistic);
  imm->Fields->Item[L"au_Qty"]->Value = _variant_t(42);
  imm->Update();  // written at once
  EXPECT_EQ(Count(L"au_Qty = 42"), 1);
  imm->Delete(adAffectCurrent);
  EXPECT_EQ(Count(L"au_Number = 'A3'"), 0);
}

TEST(AdoContainer, FabricatedRecordsetHoldsTypedValuesAndCutsText) {
  _RecordsetPtr rs = Container();
  EXPECT_EQ(rs->State, adStateOpen);
  EXPECT_EQ(rs->RecordCount, 0);
  EXPECT_TRUE(rs->adoEOF);
  EXPECT_TRUE(rs->BOF);
  EXPECT_EQ(rs->Fields->Item[L"flag"]->Attributes, 4);
  EXPECT_EQ(rs->Fields->Item[L"name"]->DefinedSize, 5);
  rs->Fields->Item[L"id"]->Properties->Item[L"Optimize"]->Value = _variant_t(true);
  // A field cannot be appended once the recordset is open.
  EXPECT_EQ(HrOf([&] { rs->Fields->Append(L"late", adInteger, 4, adFldUnspecified); }), adErrIllegalOperation);
  rs->AddNew();
  rs->Fields->Item[L"name"]->Value = L"zażółć gęślą";
  rs->Fields->Item[L"note"]->Value = L"long text is never cut, whatever its defined size";
  // A number given as text is converted to the column's currency: "12.34" is 123400.
  rs->Fields->Item[L"price"]->Value = L"12.34";
  // A value that cannot be converted leaves the row being added as it was.
  EXPECT_EQ(HrOf([&] { rs->Fields->Item[L"price"]->Value = L"dwanaście"; }), DB_E_ERRORSOCCURRED);
  EXPECT_EQ(HrOf([&] { rs->Fields->Item[L"id"]->Value = L"seven"; }), DB_E_ERRORSOCCURRED);
  rs->Fields->Item[L"date"]->Value = _variant_t(45000.5, VT_DATE);
  // -1 as a short integer is true in a boolean field.
  rs->Fields->Item[L"flag"]->Value = _variant_t(static_cast<short>(-1));
  rs->Update();
  // The name's defined size of 5 cuts "zażółć gęślą" to five characters.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->Fields->Item[L"name"]->Value))), L"zażół");
  // A long text field keeps all 49 characters despite its defined size of 16.
  EXPECT_EQ(_bstr_t(rs->Fields->Item[L"note"]->Value).length(), 49u);
  EXPECT_EQ(rs->Fields->Item[L"price"]->GetValue().vt, VT_CY);
  EXPECT_EQ(rs->Fields->Item[L"price"]->GetValue().cyVal.int64, 123400);
  EXPECT_EQ(rs->Fields->Item[L"date"]->GetValue().vt, VT_DATE);
  EXPECT_EQ(rs->Fields->Item[L"flag"]->GetValue().vt, VT_BOOL);
  EXPECT_EQ(rs->Fields->Item[L"id"]->GetValue().vt, VT_NULL);  // not set stays Null
  // A conversion failure on a row already added is refused the same way.
  EXPECT_EQ(HrOf([&] { rs->Fields->Item[L"id"]->Value = L"seven"; }), DB_E_ERRORSOCCURRED);
  EXPECT_EQ(rs->RecordCount, 1);
}

// The rows of a query appended to a container by the names of its columns, in the container's
// order and types: texts cut to the column, money and dates kept, a NULL left NULL, the query's
// other columns left out. A name the query lacks is refused before any row is added.
TEST_F(AdoTest, RowsAreAppendedToAContainerByTheNamesOfItsColumns) {
  _RecordsetPtr rows = OpenClient(L"SELECT * FROM au__Auction ORDER BY au_Id", adLockReadOnly);
  std::vector<_variant_t> ends;
  for (rows->MoveFirst(); !rows->adoEOF; rows->MoveNext()) ends.push_back(rows->Fields->Item[L"au_End"]->Value);
  _RecordsetPtr list(__uuidof(Recordset));
  // A defined size of 3 cuts each title: "Łódka" becomes "Łód".
  list->Fields->Append(L"au_Title", adVarWChar, 3, adFldUpdatable);
  // Columns are matched by name case-insensitively: AU_PRICE takes au_Price, and is read back
  // under either spelling.
  list->Fields->Append(L"AU_PRICE", adCurrency, 8, adFldUpdatable);
  list->Fields->Append(L"au_End", adDate, 8, adFldUpdatable);
  list->Fields->Append(L"au_Sold", adBoolean, 1, adFldUpdatable);
  list->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
  platform::ado::AppendRows(rows, list);
  ASSERT_EQ(list->RecordCount, 3);
  const wchar_t* titles[] = {L"Łód", L"sta", L"Coi"};
  // A3 has no price, so its value must stay Null.
  const wchar_t* prices[] = {L"12.5", L"0.5", nullptr};
  const bool sold[] = {true, false, false};
  LONG row = 0;
  for (list->MoveFirst(); !list->adoEOF; list->MoveNext(), ++row) {
    FieldsPtr f = list->Fields;
    EXPECT_EQ(std::wstring(_bstr_t(f->Item[L"au_Title"]->Value)), titles[row]);
    const _variant_t price = f->Item[L"au_Price"]->Value;
    if (prices[row]) {
      EXPECT_EQ(price.vt, VT_CY);
      EXPECT_EQ(std::wstring(_bstr_t(price)), prices[row]);
    } else {
      EXPECT_EQ(price.vt, VT_NULL);
    }
    const _variant_t end = f->Item[L"au_End"]->Value;
    EXPECT_EQ(end.vt, ends[row].vt == VT_NULL ? VT_NULL : VT_DATE);
    if (end.vt == VT_DATE) {
      EXPECT_EQ(end.date, ends[row].date);
    }
    EXPECT_EQ(static_cast<bool>(f->Item[L"au_Sold"]->Value), sold[row]);
  }
  _RecordsetPtr other(__uuidof(Recordset));
  other->Fields->Append(L"au_Qty", adInteger, 4, adFldUpdatable);
  other->Fields->Append(L"au_Missing", adInteger, 4, adFldUpdatable);
  other->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
  // The query has no au_Missing column, so nothing is appended.
  EXPECT_EQ(HrOf([&] { platform::ado::AppendRows(rows, other); }), static_cast<HRESULT>(0x800A0CC1));
  EXPECT_EQ(other->RecordCount, 0);
}

TEST(AdoContainer, FilterFindSortAndClone) {
  _RecordsetPtr rs = Container();
  AddRow(rs, 1, L"alpha", _variant_t(10));
  AddRow(rs, 2, L"beta");
  AddRow(rs, 3, L"Ćma");
  AddRow(rs, 4, L"ąkry", _variant_t(10));
  AddRow(rs, 5, L"x'y");
  // "= NULL" matches the rows whose cat_id is Null: 2, 3 and 5.
  rs->Filter = L"cat_id=NULL";
  EXPECT_EQ(Ids(rs), (std::vector<int>{2, 3, 5}));
  // Rows 1 and 4 have cat_id 10; "alpha" matches 'A*' case-insensitively, and row 4 matches by its
  // id.
  rs->Filter = L"cat_id = 10 AND (name LIKE 'A*' OR id >= 4)";
  EXPECT_EQ(Ids(rs), (std::vector<int>{1, 4}));
  // A doubled quote is one quote in the value, and the comparison ignores case, so 'X''Y' finds
  // "x'y".
  rs->Filter = L"name = 'X''Y'";
  EXPECT_EQ(Ids(rs), (std::vector<int>{5}));
  // '%a' matches names ending in a: alpha, beta and Ćma, but not ąkry.
  rs->Filter = L"name LIKE '%a'";
  EXPECT_EQ(Ids(rs), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(HrOf([&] { rs->Filter = L"nosuch = 1"; }), adErrItemNotFound);
  EXPECT_EQ(HrOf([&] { rs->Filter = L"id = = 1"; }), adErrInvalidArgument);
  rs->Filter = L"";
  EXPECT_EQ(rs->RecordCount, 5);
  rs->Sort = L"name DESC";
  EXPECT_EQ(Ids(rs), (std::vector<int>{5, 3, 2, 4, 1}));  // ą after a, ć after c
  rs->Sort = L"";
  rs->MoveFirst();
  // A skip of 0 starts the search at the current row, so the first row's search finds id 3.
  rs->Find(L"id = 3", 0, adSearchForward);
  EXPECT_EQ(static_cast<LONG>(rs->Fields->Item[L"id"]->Value), 3);
  // A skip of 1 starts after the current row, and with no later id 3 the search ends at EOF.
  rs->Find(L"id = 3", 1, adSearchForward);
  EXPECT_TRUE(rs->adoEOF);
  rs->MoveLast();
  // Searching backward from the last row (id 5), row 4 is the first with cat_id 10.
  rs->Find(L"cat_id = 10", 0, adSearchBackward);
  EXPECT_EQ(static_cast<LONG>(rs->Fields->Item[L"id"]->Value), 4);
  _variant_t mark = rs->Bookmark;
  // A clone shares the rows: a change through one is seen through the other.
  _RecordsetPtr copy = rs->Clone(adLockReadOnly);
  rs->Fields->Item[L"name"]->Value = L"changed";
  copy->Bookmark = mark;
  // The clone shows the change cut to the name's five characters.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(copy->Fields->Item[L"name"]->Value))), L"chang");
  // A clone opened read-only refuses edits, even though its rows are shared.
  EXPECT_EQ(HrOf([&] { copy->Fields->Item[L"name"]->Value = L"no"; }), adErrFeatureNotAvailable);
}

TEST(AdoContainer, DeletingWhileWalkingVisitsEveryRow) {
  _RecordsetPtr rs = Container();
  for (int i = 1; i <= 6; ++i) AddRow(rs, i, L"r");
  rs->MoveFirst();
  int visited = 0;
  while (!rs->adoEOF) {
    ++visited;
    // The even ids are deleted on the way: 2, 4 and 6.
    if (static_cast<LONG>(rs->Fields->Item[L"id"]->Value) % 2 == 0) rs->Delete(adAffectCurrent);
    // MoveNext from a deleted row goes to the row after it, so no row is skipped and all six are
    // visited.
    rs->MoveNext();
  }
  EXPECT_EQ(visited, 6);
  EXPECT_EQ(Ids(rs), (std::vector<int>{1, 3, 5}));
  rs->UpdateBatch(adAffectAll);  // no base table: the changes are accepted locally
  EXPECT_EQ(rs->RecordCount, 3);
}

TEST(AdoStream, TextInACharsetIsSavedAndLoaded) {
  char tmpl[] = "/tmp/vx_ado_stream_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::wstring file = std::wstring(dir.begin(), dir.end()) + L"/out.txt";
  _StreamPtr s(__uuidof(Stream));
  s->Open(vtMissing, adModeUnknown, adOpenStreamUnspecified, L"", L"");
  s->Type = adTypeText;
  s->Charset = L"windows-1250";
  s->WriteText(L"Zażółć", adWriteLine);
  s->WriteText(L"gęślą", adWriteChar);
  // 13 bytes: six characters, CRLF and five characters, each one byte in windows-1250, with no
  // mark.
  EXPECT_EQ(s->Size, 13);
  s->SaveToFile(file.c_str(), adSaveCreateOverWrite);
  // The file now exists, and these options lack the overwrite flag.
  EXPECT_EQ(HrOf([&] { s->SaveToFile(file.c_str(), adSaveCreateNotExist); }), static_cast<HRESULT>(0x800A0BBC));
  std::ifstream in(dir + "/out.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "Za\xBF\xF3\xB3\xE6\r\ng\xEA\x9Cl\xB9");
  _StreamPtr r(__uuidof(Stream));
  r->Open(vtMissing, adModeUnknown, adOpenStreamUnspecified, L"", L"");
  // The charset is set before loading, since LoadFromFile decodes with the charset in force.
  r->Charset = L"windows-1250";
  r->LoadFromFile(file.c_str());
  // The default CRLF separator ends the first line and is not returned.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(r->ReadText(adReadLine))), L"Zażółć");
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(r->ReadText(adReadAll))), L"gęślą");
  EXPECT_TRUE(r->EOS);
  r->Close();
  EXPECT_EQ(HrOf([&] { r->ReadText(adReadAll); }), adErrObjectClosed);
  _StreamPtr u(__uuidof(Stream));
  u->Open(vtMissing, adModeUnknown, adOpenStreamUnspecified, L"", L"");
  u->Charset = L"utf-8";
  u->WriteText(L"ą", adWriteChar);
  EXPECT_EQ(u->Size, 5);  // byte-order mark and two bytes
  u->Position = 0;
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(u->ReadText(adReadAll))), L"ą");
  // r was closed above, so the call fails as closed before the path is tried.
  EXPECT_EQ(HrOf([&] { r->LoadFromFile(L"/nonexistent/x"); }), adErrObjectClosed);
  std::filesystem::remove_all(dir);
}

TEST_F(AdoTest, OpeningByTableReconnectingAndRequery) {
  _RecordsetPtr rs(__uuidof(Recordset));
  rs->CursorLocation = adUseClient;
  rs->ActiveConnection = conn_;
  // With adCmdTable the source is a table name, not SQL.
  rs->Open(L"au__Auction", vtMissing, adOpenStatic, adLockBatchOptimistic, adCmdTable);
  EXPECT_EQ(rs->RecordCount, 3);
  EXPECT_EQ(rs->LockType, adLockBatchOptimistic);
  EXPECT_TRUE(rs->Supports(adUpdateBatch));
  conn_->Execute(L"INSERT INTO au__Auction (au_Number) VALUES ('A4')");
  // Requery runs the query again and picks up the row inserted after the opening.
  rs->Requery();
  EXPECT_EQ(rs->RecordCount, 4);
  // MaxRecords set on the open recordset limits the next opening: the query gives only 2 rows, A4
  // first in descending order.
  rs->MaxRecords = 2;
  rs->Close();
  rs->Open(L"SELECT au_Number FROM au__Auction ORDER BY au_Number DESC", vtMissing, adOpenStatic, adLockReadOnly, adCmdText);
  EXPECT_EQ(rs->RecordCount, 2);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->Fields->Item[0L]->Value))), L"A4");
  // A connection string as the active connection opens a connection of its own.
  _RecordsetPtr other(__uuidof(Recordset));
  std::wstring cs = L"Data Source=" + source_;
  // A connection string as the active connection makes a separate connection to the same file.
  other->Open(L"SELECT COUNT(*) AS n FROM au__Auction", cs.c_str(), adOpenStatic, adLockReadOnly, adCmdText);
  EXPECT_EQ(static_cast<LONG>(other->Fields->Item[L"n"]->Value), 4);
  EXPECT_EQ(HrOf([&] { rs->Open(L"SELECT 1", vtMissing, adOpenStatic, adLockReadOnly, adCmdText); }), adErrObjectOpen);
}

TEST_F(AdoTest, ConnectionTransactionsCommitAndRollBack) {
  EXPECT_EQ(conn_->BeginTrans(), 1);
  conn_->Execute(L"UPDATE au__Auction SET au_Qty = 0");
  // BeginTrans returns the nesting level.
  EXPECT_EQ(conn_->BeginTrans(), 2);
  conn_->Execute(L"DELETE FROM au__Auction");
  // Rolling back the inner level undoes only the delete; the outer update stays.
  conn_->RollbackTrans();
  EXPECT_EQ(Count(L"1=1"), 3);
  conn_->CommitTrans();
  EXPECT_EQ(Count(L"au_Qty = 0"), 3);
  // With no transaction left, CommitTrans fails.
  EXPECT_NE(HrOf([&] { conn_->CommitTrans(); }), S_OK);
  conn_->Close();
  EXPECT_EQ(conn_->State, adStateClosed);
  EXPECT_EQ(HrOf([&] { conn_->Close(); }), adErrObjectClosed);
}

TEST(AdoContainer, FieldListsArraysAndNavigation) {
  _RecordsetPtr rs = Container();
  SAFEARRAY* names = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG i0 = 0, i1 = 1;
  _variant_t n0(L"id"), n1(L"name"), v0(7), v1(L"seven");
  SafeArrayPutElement(names, &i0, &n0);
  SafeArrayPutElement(names, &i1, &n1);
  SafeArrayPutElement(values, &i0, &v0);
  SafeArrayPutElement(values, &i1, &v1);
  _variant_t fieldList, valueList;
  fieldList.vt = VT_ARRAY | VT_VARIANT;
  fieldList.parray = names;
  valueList.vt = VT_ARRAY | VT_VARIANT;
  valueList.parray = values;
  // Arrays of field names and values add a row in one call; a single name and value add another.
  rs->AddNew(fieldList, valueList);
  rs->AddNew(L"id", _variant_t(8));
  EXPECT_EQ(rs->RecordCount, 2);
  rs->MoveFirst();
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->Fields->Item[L"name"]->Value))), L"seven");
  // GetRows takes all rows (-1), only the id column, and is indexed by field, then row: {0, 1} is
  // the second row's id, 8.
  _variant_t rows = rs->GetRows(-1, vtMissing, L"id");
  ASSERT_EQ(rows.vt, VT_ARRAY | VT_VARIANT);
  LONG idx[2] = {0, 1};
  _variant_t second;
  SafeArrayGetElement(rows.parray, idx, &second);
  EXPECT_EQ(static_cast<LONG>(second), 8);
  // GetRows leaves the recordset at EOF.
  EXPECT_TRUE(rs->adoEOF);
  // A move of 0 from the first bookmark goes to the first row; AbsolutePosition counts from 1.
  rs->Move(0, _variant_t(static_cast<int>(adBookmarkFirst)));
  EXPECT_EQ(rs->AbsolutePosition, 1);
  rs->AbsolutePosition = 2;
  EXPECT_EQ(static_cast<LONG>(rs->Fields->Item[L"id"]->Value), 8);
  EXPECT_EQ(rs->Status, adRecNew);
  // With two rows, position 3 is out of range.
  EXPECT_EQ(HrOf([&] { rs->AbsolutePosition = 3; }), adErrInvalidArgument);
  EXPECT_EQ(HrOf([&] { rs->Bookmark = _variant_t(1e300); }), adErrInvalidArgument);
  EXPECT_EQ(HrOf([&] { rs->Bookmark = _variant_t(-0.5); }), adErrInvalidArgument);
  EXPECT_EQ(HrOf([&] { rs->Filter = _variant_t(99); }), adErrInvalidArgument);
  // An index far past the fields is not found.
  EXPECT_EQ(HrOf([&] { rs->Update(_variant_t(1e20), _variant_t(1)); }), adErrItemNotFound);
  rs->Close();
  EXPECT_EQ(rs->State, adStateClosed);
  EXPECT_EQ(HrOf([&] { rs->GetRecordCount(); }), adErrObjectClosed);
}

TEST(AdoStream, BinaryDataRoundTrips) {
  _StreamPtr s(__uuidof(Stream));
  // The type can be set before the stream is opened.
  s->Type = adTypeBinary;
  s->Open(vtMissing, adModeUnknown, adOpenStreamUnspecified, L"", L"");
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, 4);
  unsigned char* data = nullptr;
  SafeArrayAccessData(sa, reinterpret_cast<void**>(&data));
  data[0] = 0;
  data[1] = 0xFF;
  data[2] = 'a';
  data[3] = 0x80;
  SafeArrayUnaccessData(sa);
  _variant_t buffer;
  buffer.vt = VT_ARRAY | VT_UI1;
  buffer.parray = sa;
  s->Write(buffer);
  EXPECT_EQ(s->Size, 4);
  // Two bytes from position 1 are 0xFF and 'a'.
  s->Position = 1;
  _variant_t back = s->Read(2);
  ASSERT_EQ(back.vt, VT_ARRAY | VT_UI1);
  unsigned char* got = nullptr;
  SafeArrayAccessData(back.parray, reinterpret_cast<void**>(&got));
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_EQ(got[1], 'a');
  SafeArrayUnaccessData(back.parray);
  EXPECT_EQ(HrOf([&] { s->ReadText(adReadAll); }), adErrIllegalOperation);
  // The position goes back to 0 first, since the type and charset can only change there while
  // open.
  s->Position = 0;
  s->Type = adTypeText;
  // Switching to text decoded the bytes as Unicode and kept them; the new charset decodes them
  // again, one character a byte, giving the four values written.
  s->Charset = L"iso-8859-1";
  _bstr_t text = s->ReadText(adReadAll);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(text), text.length()), std::wstring(L"\0\xFF" L"a\x80", 4));
}

TEST(AdoClasses, ProgIdsFindTheClassesOnceRegistered) {
  // The ProgIds are registered into an in-memory registry store for this test only.
  platform::registry::UseMemoryStore();
  ASSERT_EQ(platform::ado::RegisterAdoProgIds(), S_OK);
  for (const auto& [progId, clsid] : {std::pair{L"ADODB.Connection", &__uuidof(Connection)},
                                      std::pair{L"ADODB.Recordset", &__uuidof(Recordset)},
                                      std::pair{L"ADODB.Command", &__uuidof(Command)},
                                      std::pair{L"ADODB.Stream.6.0", &__uuidof(Stream)}}) {
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(progId, &found), S_OK) << progId;
    EXPECT_TRUE(found == *clsid) << progId;
  }
  _RecordsetPtr rs;
  EXPECT_EQ(rs.CreateInstance(L"ADODB.Recordset"), S_OK);
  EXPECT_TRUE(rs);
  // The registry store file is set back to none after the test.
  platform::registry::SetStoreFile("");
}

TEST_F(AdoTest, ErrorInformationTravelsWithTheException) {
  try {
    conn_->Execute(L"SELECT * FROM nowhere");
    FAIL() << "no error";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DB_E_NOTABLE);
    EXPECT_NE(std::wstring(static_cast<const wchar_t*>(e.Description())).find(L"nowhere"), std::wstring::npos);
    // The error's interface is the connection's.
    EXPECT_TRUE(e.GUID() == __uuidof(_Connection));
  }
  // A raw call returns the code and leaves the description for GetErrorInfo.
  _Recordset* raw = nullptr;
  // A raw call fails with the code, and no recordset comes back.
  EXPECT_EQ(conn_->raw_Execute(_bstr_t(L"SELEKT"), nullptr, adCmdText, &raw), DB_E_ERRORSINCOMMAND);
  EXPECT_EQ(raw, nullptr);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_NE(std::wstring(text).find(L"syntax"), std::wstring::npos);
  SysFreeString(text);
  info->Release();
  // Object-model errors carry ADO's texts.
  _RecordsetPtr rs = conn_->Execute(L"SELECT au_Id FROM au__Auction WHERE 1 = 0");
  EXPECT_NE(DescriptionOf([&] { rs->Fields->Item[L"au_Id"]->GetValue(); }).find(L"BOF or EOF"), std::wstring::npos);
  EXPECT_NE(DescriptionOf([&] { rs->Fields->Item[L"nope"]; }).find(L"Item cannot be found"), std::wstring::npos);
}

TEST_F(AdoTest, CommandCanFeedARecordsetAndTakeParameterArrays) {
  _CommandPtr cmd(__uuidof(Command));
  cmd->ActiveConnection = conn_;
  cmd->CommandText = L"SELECT au_Number FROM au__Auction WHERE au_Qty >= ? ORDER BY au_Number";
  cmd->Parameters->Append(cmd->CreateParameter(L"q", adInteger, adParamInput, 4, _variant_t(3)));
  _RecordsetPtr rs(__uuidof(Recordset));
  // A command as the source runs with its parameters: quantity 3 or more gives A1 and A2.
  rs->Open(_variant_t(static_cast<IDispatch*>(cmd)), vtMissing, adOpenStatic, adLockReadOnly, adCmdText);
  EXPECT_EQ(rs->RecordCount, 2);
  // Values passed to Execute replace the parameters' own.
  SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  LONG i0 = 0;
  _variant_t seven(7);
  SafeArrayPutElement(values, &i0, &seven);
  _variant_t args;
  args.vt = VT_ARRAY | VT_VARIANT;
  args.parray = values;
  // The value 7 replaces the parameter's 3, and only A2 has a quantity of 7 or more.
  _RecordsetPtr only = cmd->Execute(nullptr, &args, adCmdText);
  EXPECT_EQ(only->RecordCount, 1);
  EXPECT_EQ(HrOf([&] { cmd->Parameters->Item[L"zz"]; }), adErrItemNotFound);
  // Only parameters can be appended.
  EXPECT_EQ(HrOf([&] { cmd->Parameters->Append(conn_); }), adErrInvalidArgument);
  cmd->Parameters->Delete(L"q");
  EXPECT_EQ(cmd->Parameters->Count, 0);
  // The marker no longer has a parameter to take its value from.
  EXPECT_EQ(HrOf([&] { cmd->Execute(nullptr, nullptr, adCmdText); }), DB_E_PARAMNOTOPTIONAL);
  _ParameterPtr p = cmd->CreateParameter(L"t", adVarWChar, adParamInputOutput, 3, L"abc");
  EXPECT_EQ(p->Direction, adParamInputOutput);
  EXPECT_EQ(p->Size, 3);
  // AppendChunk adds to the value beyond its Size of 3.
  p->AppendChunk(L"def");
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(p->Value))), L"abcdef");
}

TEST_F(AdoTest, FieldDescriptionsAndProperties) {
  _RecordsetPtr rs = OpenClient(L"SELECT au_Id, au_Title, au_Price FROM au__Auction ORDER BY au_Id");
  FieldPtr title = rs->Fields->Item[L"au_Title"];
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(title->Name))), L"au_Title");
  EXPECT_EQ(title->ActualSize, 10);  // five characters of national text
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(title->Properties->Item[L"BASETABLENAME"]->Value))),
            L"au__Auction");
  EXPECT_TRUE(static_cast<bool>(rs->Fields->Item[L"au_Id"]->Properties->Item[L"ISAUTOINCREMENT"]->Value));
  EXPECT_EQ(HrOf([&] { title->Properties->Item[L"Unknown"]; }), adErrItemNotFound);
  // Money has a numeric scale of 4.
  EXPECT_EQ(rs->Fields->Item[L"au_Price"]->NumericScale, 4);
  title->Value = L"Nowy";
  EXPECT_EQ(rs->EditMode, adEditInProgress);
  // UnderlyingValue reads the stored value while the edit is pending.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(title->UnderlyingValue))), L"Łódka");
  rs->CancelUpdate();
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(title->Value))), L"Łódka");
  // A field's type cannot be changed while its recordset is open.
  EXPECT_EQ(HrOf([&] { title->Type = adInteger; }), adErrObjectOpen);
}

// A field object held past its recordset's Close belongs to the rows it was taken from: it raises
// the closed-object error, also once the recordset is open again on another result, rather than
// read another column at its position. Fields taken after the reopening read the new result.
TEST_F(AdoTest, AFieldHeldPastItsRecordsetsCloseRaisesTheClosedObjectError) {
  auto text = [](const _variant_t& v) { return std::wstring(static_cast<const wchar_t*>(_bstr_t(v))); };
  _RecordsetPtr rs = OpenClient(L"SELECT au_Number, au_Title FROM au__Auction ORDER BY au_Number");
  FieldPtr number = rs->Fields->Item[0L];
  EXPECT_EQ(text(number->Value), L"A1");
  struct Use {
    const char* what;
    std::function<void()> use;
  };
  // Each way of using the field held from the first opening.
  const Use kUses[] = {
      {"Value", [&] { number->GetValue(); }},
      {"Name", [&] { number->GetName(); }},
      {"Type", [&] { number->GetType(); }},
      {"ActualSize", [&] { number->GetActualSize(); }},
      {"put Value", [&] { number->PutValue(_variant_t(L"X9")); }},
      {"OriginalValue", [&] { number->GetOriginalValue(); }},
  };
  rs->Close();
  for (const Use& u : kUses) EXPECT_EQ(HrOf(u.use), adErrObjectClosed) << u.what << " after Close";
  rs->Open(L"SELECT au_Title, au_Number FROM au__Auction ORDER BY au_Number DESC", vtMissing, adOpenStatic,
           adLockBatchOptimistic, adCmdText);
  for (const Use& u : kUses) EXPECT_EQ(HrOf(u.use), adErrObjectClosed) << u.what << " after the reopening";
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->Fields->Item[0L]->Name))), L"au_Title");
  // The second column of the new result, with the first row in descending order: A3.
  EXPECT_EQ(text(rs->Fields->Item[1L]->Value), L"A3");
  // No edit is in progress on the new result.
  EXPECT_EQ(rs->EditMode, adEditNone);  // the put through the old field changed nothing
}

TEST(AdoStream, LinesPositionsAndCopies) {
  _StreamPtr s(__uuidof(Stream));
  s->Open(vtMissing, adModeUnknown, adOpenStreamUnspecified, L"", L"");
  EXPECT_EQ(s->Size, 0);
  // With adLF, each line written ends with one character.
  s->LineSeparator = adLF;
  s->WriteText(L"one", adWriteLine);
  s->WriteText(L"two", adWriteLine);
  s->WriteText(L"three", adWriteChar);
  // "one\n" and "two\n" are four characters each and "three" five: 13 characters.
  EXPECT_EQ(s->Size, 2 + 2 * 13);  // unicode: the mark and two bytes a character
  s->Position = 0;
  // SkipLine moves past "one\n".
  s->SkipLine();
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(s->ReadText(adReadLine))), L"two");
  // Past "two\n" the position is 8 characters: the mark and 16 bytes.
  EXPECT_EQ(s->Position, 2 + 2 * 8);
  // Byte 8 is reached after three characters, so SetEOS keeps only "one".
  s->Position = 2 + 2 * 3;
  s->SetEOS();
  s->Position = 0;
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(s->ReadText(adReadAll))), L"one");
  _StreamPtr copy(__uuidof(Stream));
  copy->Open(vtMissing, adModeUnknown, adOpenStreamUnspecified, L"", L"");
  s->Position = 0;
  // Two characters from the start are copied as text.
  s->CopyTo(copy, 2);
  copy->Position = 0;
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(copy->ReadText(adReadAll))), L"on");
  // An unknown charset name is refused.
  EXPECT_EQ(HrOf([&] { s->Charset = L"klingon"; }), adErrInvalidArgument);
  _StreamPtr closed(__uuidof(Stream));
  // A stream never opened refuses writes.
  EXPECT_EQ(HrOf([&] { closed->WriteText(L"x", adWriteChar); }), adErrObjectClosed);
}

TEST_F(AdoTest, ConnectionStringsAndDatesInFilters) {
  _ConnectionPtr c(__uuidof(Connection));
  // A provider without a data source cannot open.
  EXPECT_EQ(HrOf([&] { c->Open(L"Provider=SQLite"); }), E_FAIL);
  // The data source is quoted, and a busy timeout is given in the same string.
  c->ConnectionString = (L"Provider=" + std::wstring(testdb::OnPostgres() ? L"PostgreSQL" : L"SQLite") +
                         L"; Data Source=\"" + source_ + L"\"; Busy Timeout=500").c_str();
  c->Open();
  EXPECT_EQ(c->State, adStateOpen);
  EXPECT_EQ(HrOf([&] { c->Open(); }), adErrObjectOpen);
  _RecordsetPtr rs(__uuidof(Recordset));
  // With adCmdUnknown, a table name is taken as the source.
  rs->Open(L"au__Auction", _variant_t(static_cast<IDispatch*>(c)), adOpenStatic, adLockReadOnly, adCmdUnknown);
  EXPECT_EQ(rs->RecordCount, 3);
  // Dates are written between # signs: only A1's March 2024 end is in range.
  rs->Filter = L"au_End >= #2024-01-01# AND au_End < #2024-03-02#";
  EXPECT_EQ(rs->RecordCount, 1);
  // A month/day/year date: only A3's end, 24 December 2023, is before it.
  rs->Filter = L"au_End < #12/25/2023#";
  EXPECT_EQ(rs->RecordCount, 1);
  // A1's price is above 1, and A3's is Null: two rows.
  rs->Filter = L"au_Price > 1 OR au_Price = NULL";
  EXPECT_EQ(rs->RecordCount, 2);
  _RecordsetPtr clone = rs->Clone();
  EXPECT_EQ(clone->RecordCount, 3);  // a clone starts without the filter
  EXPECT_EQ(clone->LockType, adLockReadOnly);
}

namespace {

TEST_F(AdoTest, ReadOnlyConnectionsReadAndRefuseEveryChange) {
  _ConnectionPtr reader(__uuidof(Connection));
  // Mode=Read opens the file for reading only.
  reader->Open((L"Data Source=" + source_ + L";Mode=Read").c_str());
  _RecordsetPtr rs = reader->Execute(L"SELECT COUNT(*) FROM au__Auction");
  EXPECT_EQ(static_cast<LONG>(rs->Fields->Item[0L]->Value), 3);
  // A change through the reading connection is refused.
  EXPECT_EQ(HrOf([&] { reader->Execute(L"DELETE FROM au__Auction", nullptr, adCmdText | adExecuteNoRecords); }),
            static_cast<HRESULT>(0x80040E09));
  // A writer elsewhere keeps working, and the reader sees what it committed.
  conn_->Execute(L"DELETE FROM au__Auction WHERE au_Number = 'A3'", nullptr, adCmdText | adExecuteNoRecords);
  rs = reader->Execute(L"SELECT COUNT(*) FROM au__Auction");
  EXPECT_EQ(static_cast<LONG>(rs->Fields->Item[0L]->Value), 2);
  // A file that is not there is not created.
  _ConnectionPtr missing(__uuidof(Connection));
  std::wstring absent = platform::utf8::ToWide(folder_.File("absent.db"));
  // A missing file is not created when opened for reading.
  EXPECT_EQ(HrOf([&] { missing->Open((L"Provider=SQLite;Data Source=" + absent + L";Mode=Read").c_str()); }), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("absent.db")));
}

TEST_F(AdoTest, AReadOfSeveralStatementsSeesOneStateAndLetsOthersWrite) {
  int ended = 0;
  // The handler counts the ends of transactions.
  platform::ado::SetTransactionEndHandler(conn_, [&] { ++ended; });
  _ConnectionPtr other(__uuidof(Connection));
  other->Open((L"Data Source=" + source_ + L";Busy Timeout=0").c_str());
  // BeginRead opens a read transaction, counted as a transaction level.
  ASSERT_TRUE(platform::ado::BeginRead(conn_));
  EXPECT_EQ(platform::ado::TransactionDepth(conn_), 1);
  EXPECT_EQ(Count(L"au_Qty = 3"), 1);
  // No write lock is held: another connection writes at once, and the read does not see it.
  EXPECT_EQ(HrOf([&] { other->Execute(L"UPDATE au__Auction SET au_Qty = 3", nullptr, adCmdText | adExecuteNoRecords); }),
            S_OK);
  // The read still sees only A1 with quantity 3, not the other's update.
  EXPECT_EQ(Count(L"au_Qty = 3"), 1);
  EXPECT_FALSE(platform::ado::BeginRead(conn_));  // one already open
  platform::ado::EndRead(conn_);
  // Ending the read runs the handler once.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(platform::ado::TransactionDepth(conn_), 0);
  // After the read ends, the other's update shows: all three rows have quantity 3.
  EXPECT_EQ(Count(L"au_Qty = 3"), 3);
  // Inside a transaction of its own the connection reads as it is.
  conn_->BeginTrans();
  // Inside the caller's transaction no read is begun.
  EXPECT_FALSE(platform::ado::BeginRead(conn_));
  conn_->CommitTrans();
  // With no connection nothing is begun.
  EXPECT_FALSE(platform::ado::BeginRead(nullptr));
  platform::ado::SetTransactionEndHandler(conn_, {});
}

TEST_F(AdoTest, AGroupOfReadsSharesOneStateUntilAWriteATransactionOrItsEnd) {
  // SQLite's group reads in one read transaction; PostgreSQL's statements each see the latest
  // commit, as without a group.
  const bool grouped = !testdb::OnPostgres();
  int ended = 0;
  platform::ado::SetTransactionEndHandler(conn_, [&] { ++ended; });
  _ConnectionPtr other(__uuidof(Connection));
  other->Open((L"Data Source=" + source_ + L";Busy Timeout=0").c_str());
  auto otherSets = [&](const wchar_t* sql) {
    return HrOf([&] { other->Execute(sql, nullptr, adCmdText | adExecuteNoRecords); });
  };
  {
    platform::ado::ReadGroup group(conn_);
    EXPECT_EQ(platform::ado::TransactionDepth(conn_), 0);  // no transaction of the caller's
    EXPECT_EQ(Count(L"au_Qty = 3"), 1);
    // No write lock is held: another connection writes at once; the group still reads its state.
    EXPECT_EQ(otherSets(L"UPDATE au__Auction SET au_Qty = 3 WHERE au_Number = 'A2'"), S_OK);
    // Grouped, the count stays at A1's; otherwise A2's new value shows too.
    EXPECT_EQ(Count(L"au_Qty = 3"), grouped ? 1 : 2);
    // A write of its own ends the group's reading first: it is not refused for its old state,
    // and what follows sees the other's commit.
    conn_->Execute(L"UPDATE au__Auction SET au_Qty = 4 WHERE au_Number = 'A3'", nullptr, adCmdText | adExecuteNoRecords);
    // A1 and A2 now have quantity 3, as the other set it.
    EXPECT_EQ(Count(L"au_Qty = 3"), 2);
    EXPECT_EQ(otherSets(L"UPDATE au__Auction SET au_Qty = 3 WHERE au_Number = 'A3'"), S_OK);
    EXPECT_EQ(Count(L"au_Qty = 3"), grouped ? 2 : 3);
    {
      platform::ado::ReadGroup inner(conn_);
      EXPECT_EQ(Count(L"au_Qty = 3"), grouped ? 2 : 3);
    }  // the outer group goes on
    EXPECT_EQ(Count(L"au_Qty = 3"), grouped ? 2 : 3);
    // So does a row written back by a recordset.
    _RecordsetPtr rs = OpenClient(L"SELECT au_Id, au_Qty FROM au__Auction WHERE au_Number = 'A2'");
    EXPECT_EQ(otherSets(L"UPDATE au__Auction SET au_Title = 'Stamp' WHERE au_Number = 'A2'"), S_OK);
    rs->Fields->Item[L"au_Qty"]->Value = 2L;
    rs->UpdateBatch(adAffectAll);
    // The write back ended the group's reading: A1 and A3 have 3, A2 was set to 2.
    EXPECT_EQ(Count(L"au_Qty = 3"), 2);
    EXPECT_EQ(otherSets(L"UPDATE au__Auction SET au_Qty = 3 WHERE au_Number = 'A2'"), S_OK);
    // A transaction begun ends it too and is the caller's own, with its write lock from its start.
    conn_->BeginTrans();
    EXPECT_EQ(platform::ado::TransactionDepth(conn_), 1);
    EXPECT_EQ(Count(L"au_Qty = 3"), 3);
    if (grouped) {
      // The caller's transaction holds the write lock from its start, so the other's write is
      // refused at once.
      EXPECT_NE(otherSets(L"UPDATE au__Auction SET au_Qty = 5"), S_OK);
    }
    conn_->Execute(L"UPDATE au__Auction SET au_Qty = 6 WHERE au_Number = 'A1'", nullptr, adCmdText | adExecuteNoRecords);
    conn_->CommitTrans();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Count(L"au_Qty = 6"), 1);
    EXPECT_EQ(otherSets(L"UPDATE au__Auction SET au_Qty = 6"), S_OK);
    // Grouped, the count keeps the state read after the commit, where only A1 had 6.
    EXPECT_EQ(Count(L"au_Qty = 6"), grouped ? 1 : 3);
  }
  // Its end: the others' commits show, and no transaction of the caller's was begun or ended.
  EXPECT_EQ(Count(L"au_Qty = 6"), 3);
  // The group's end does not run the handler; only the caller's transaction did.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(platform::ado::TransactionDepth(conn_), 0);
  conn_->BeginTrans();
  conn_->CommitTrans();
  // The caller's own commit runs the handler again.
  EXPECT_EQ(ended, 2);
  { platform::ado::ReadGroup none(nullptr); }
  platform::ado::SetTransactionEndHandler(conn_, {});
}

// While a scope asks for durable commits the engine waits for the disk at the commits of its
// transactions, whatever the connection does otherwise (a session that made its commits
// asynchronous); after the last scope it does as before.
TEST_F(AdoTest, DurableCommitsWaitForTheDiskWhileAskedForAndThenAsBefore) {
  const bool pg = testdb::OnPostgres();
  auto setting = [&] {
    _RecordsetPtr rs = conn_->Execute(pg ? L"SELECT current_setting('synchronous_commit')" : L"PRAGMA synchronous");
    return std::wstring(static_cast<const wchar_t*>(_bstr_t(rs->Fields->Item[0L]->Value)));
  };
  // What a transaction commits with.
  auto committing = [&] {
    conn_->BeginTrans();
    const std::wstring seen = setting();
    conn_->Execute(L"UPDATE au__Auction SET au_Qty = au_Qty + 1 WHERE au_Number = 'A1'", nullptr,
                   adCmdText | adExecuteNoRecords);
    conn_->CommitTrans();
    return seen;
  };
  // For SQLite, "1" is NORMAL and "2" is FULL.
  const std::wstring before = pg ? L"off" : L"1", durable = pg ? L"on" : L"2";
  if (pg) conn_->Execute(L"SET synchronous_commit = off", nullptr, adCmdText | adExecuteNoRecords);
  ASSERT_EQ(committing(), before);
  {
    platform::ado::DurableCommits outer(conn_);
    EXPECT_EQ(committing(), durable);
    {
      platform::ado::DurableCommits inner(conn_);
      EXPECT_EQ(committing(), durable);
    }
    EXPECT_EQ(committing(), durable);
  }
  EXPECT_EQ(committing(), before);
  EXPECT_EQ(setting(), before);
  // Five transactions each added 1 to A1's quantity of 3, so it is 8.
  EXPECT_EQ(Count(L"au_Qty = 8"), 1);
  { platform::ado::DurableCommits none(nullptr); }
}

TEST_F(AdoTest, TransactionDepthAndTheEndOfTheOutermostTransaction) {
  int ended = 0;
  LONG depthSeen = -2;
  platform::ado::SetTransactionEndHandler(conn_, [&] {
    ++ended;
    // The handler sees depth 0: the transaction has ended before it runs.
    depthSeen = platform::ado::TransactionDepth(conn_);
  });
  EXPECT_EQ(platform::ado::TransactionDepth(conn_), 0);
  conn_->BeginTrans();
  conn_->BeginTrans();
  EXPECT_EQ(platform::ado::TransactionDepth(conn_), 2);
  conn_->RollbackTrans();  // a savepoint: the transaction goes on
  EXPECT_EQ(ended, 0);
  conn_->CommitTrans();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(depthSeen, 0);
  // The lock is given back before the handler runs: another connection can write in it.
  _ConnectionPtr other(__uuidof(Connection));
  other->Open((L"Data Source=" + source_ + L";Busy Timeout=0").c_str());
  HRESULT written = E_FAIL;
  platform::ado::SetTransactionEndHandler(conn_, [&] {
    written = HrOf([&] { other->Execute(L"UPDATE au__Auction SET au_Qty = 9", nullptr, adCmdText | adExecuteNoRecords); });
    // An exception from the handler does not reach the caller of RollbackTrans.
    throw std::runtime_error("swallowed");
  });
  conn_->BeginTrans();
  conn_->Execute(L"UPDATE au__Auction SET au_Qty = 1", nullptr, adCmdText | adExecuteNoRecords);
  EXPECT_NO_THROW(conn_->RollbackTrans());
  EXPECT_EQ(written, S_OK);
  // The other's update set every row to 9, and the rolled-back update left no trace.
  EXPECT_EQ(Count(L"au_Qty = 9"), 3);
  // Closing with an open transaction ends it too.
  written = E_FAIL;
  conn_->BeginTrans();
  conn_->Close();
  // Closing ended the open transaction, and the handler ran as at a rollback.
  EXPECT_EQ(written, S_OK);
  // A closed connection has a depth of -1.
  EXPECT_EQ(platform::ado::TransactionDepth(conn_), -1);
  platform::ado::SetTransactionEndHandler(conn_, {});
  // No connection gives -1 too.
  EXPECT_EQ(platform::ado::TransactionDepth(nullptr), -1);
}

}  // namespace
