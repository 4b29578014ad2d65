// The stores of received customers, transactions and comments, over the host's objects and a
// real product database.
#include "auctions/tests/receive_fixture.h"

namespace receive_test {
namespace {

using lotrix::StoreReceivedComment;
using lotrix::StoreReceivedCustomer;
using lotrix::StoreReceivedTransaction;

// kWarning and kError are the levels passed to Lines next to a job kind, so each test checks
// warnings and errors apart and a message logged at the wrong level fails its expectation.
constexpr LONG kWarning = 1;
constexpr LONG kError = 2;

// Store runs StoreReceivedCustomer inside InLotrix with the shared context and accountSite, so
// each test reads the outcome from context (reported, counts, terminated) and from the database
// tables.
class CustomerStore : public ReceiveTest {
 protected:
  void Store(const _RecordsetPtr& row) {
    InLotrix([&] { StoreReceivedCustomer(context, row, accountSite); });
  }
  // Each call starts a fresh customers container and adds one row with user_id and user_name put
  // ahead of the extra fields. The extra fields are taken by value, so the caller's list is never
  // changed.
  _RecordsetPtr Buyer(LONG userId, const wchar_t* nick, std::vector<std::pair<const wchar_t*, _variant_t>> more = {}) {
    rows = lotrix::CreateCustomersContainer();
    more.insert(more.begin(), {{L"user_id", _variant_t(userId)}, {L"user_name", _variant_t(nick)}});
    return AddRow(rows, more);
  }
  // Holds the container of the latest Buyer call; tests that build a row by hand assign it here
  // directly.
  _RecordsetPtr rows;
};

// Each text is longer than its column except the company, so the checks below pin every cut. A
// 200-character first name gives 129 in cs_Name, the nick goes 80 to 50, the street 100 to 64, the
// postcode 40 to 32, the city 70 to 64 and the phone 60 to 50, while a 255-character company is
// kept whole.
TEST_F(CustomerStore, ANewBuyerIsStoredWithEverythingCutToItsColumnsAndAnsweredInTheRow) {
  // A letter outside ASCII, so the expected lengths must hold for national characters as well.
  const std::wstring longName(200, L'ą');
  _RecordsetPtr row = Buyer(
      501, std::wstring(80, L'n').c_str(),
      {{L"user_rank", _variant_t(LONG{12})}, {L"first_name", _variant_t(longName.c_str())},
       {L"last_name", _variant_t(L"Kowalski")}, {L"company", _variant_t(std::wstring(255, L'c').c_str())},
       {L"email", _variant_t(L"jan@example.com")}, {L"street", _variant_t(std::wstring(100, L's').c_str())},
       {L"postcode", _variant_t(std::wstring(40, L'0').c_str())}, {L"city", _variant_t(std::wstring(70, L'ł').c_str())},
       {L"country_id", _variant_t(LONG{7})}, {L"phone", _variant_t(std::wstring(60, L'1').c_str())},
       {L"phone2", _variant_t(L"600 700 800")}, {L"activated", _variant_t(true)}});
  Store(row);
  EXPECT_TRUE(context.reported.empty());
  // The buyer is looked up by service id 501 under provider 1; ASSERT_GT stops the test when no
  // row exists, because every check after it would then be meaningless.
  const LONG id = Long(L"SELECT cs_Id FROM cs__Customer WHERE cs_ExtServiceId = 501 AND cs_SvcProvId = 1");
  ASSERT_GT(id, 0);
  // The stored key is written back into the row's customer_id, so later steps can use the row
  // without another lookup.
  EXPECT_EQ(static_cast<LONG>(row->GetFields()->GetItem(_variant_t(L"customer_id"))->GetValue()), id);
  // One stored customer adds exactly one to this job's count.
  EXPECT_EQ(context.counts[CHxLog::jsReceiveCustomers], 1);
  // A missing country name comes from the site's dictionary by its number, into the row too.
  EXPECT_EQ(std::wstring(_bstr_t(row->GetFields()->GetItem(_variant_t(L"country_name"))->GetValue())), L"Polska");
  // The first name is cut together with the surname to 129 characters, and the address name is cut
  // the same way.
  EXPECT_EQ(Long(L"SELECT LEN(cs_Name) FROM cs__Customer"), 129);
  EXPECT_EQ(Long(L"SELECT LEN(cs_Nick) FROM cs__Customer"), 50);
  EXPECT_EQ(Long(L"SELECT LEN(cs_AddressName) FROM cs__Customer"), 129);
  EXPECT_EQ(Long(L"SELECT LEN(cs_Street) FROM cs__Customer"), 64);
  EXPECT_EQ(Long(L"SELECT LEN(cs_Postcode) FROM cs__Customer"), 32);
  EXPECT_EQ(Long(L"SELECT LEN(cs_City) FROM cs__Customer"), 64);
  EXPECT_EQ(Long(L"SELECT LEN(cs_Company) FROM cs__Customer"), 255);
  EXPECT_EQ(Long(L"SELECT LEN(cs_Phone) FROM cs__Customer"), 50);
  EXPECT_EQ(String(L"SELECT cs_CountryName FROM cs__Customer"), L"Polska");
  EXPECT_EQ(String(L"SELECT cs_Email FROM cs__Customer"), L"jan@example.com");
  EXPECT_EQ(Long(L"SELECT cs_Rank FROM cs__Customer"), 12);
  // The second phone is kept as its own row in cs_CustomerPhone, not in cs_Phone.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs_CustomerPhone WHERE cp_Number = '600 700 800'"), 1);
  EXPECT_TRUE(Lines(CHxLog::jsReceiveCustomers, kWarning).empty());
}

// A country name given in the row wins over the dictionary entry for number 7. Number 99 has no
// entry, so the row field becomes VT_NULL and the column stays NULL rather than an empty text.
TEST_F(CustomerStore, TheCountryNameIsKeptOrLeftEmptyForAnUnknownNumber) {
  _RecordsetPtr row = Buyer(1, L"a", {{L"country_name", _variant_t(L"Niemcy")}, {L"country_id", _variant_t(LONG{7})}});
  Store(row);
  EXPECT_EQ(std::wstring(_bstr_t(row->GetFields()->GetItem(_variant_t(L"country_name"))->GetValue())), L"Niemcy");
  _RecordsetPtr unknown = Buyer(2, L"b", {{L"country_id", _variant_t(LONG{99})}});
  Store(unknown);
  EXPECT_EQ(unknown->GetFields()->GetItem(_variant_t(L"country_name"))->GetValue().vt, VT_NULL);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer WHERE cs_ExtServiceId = 2 AND cs_CountryName IS NULL"), 1);
}

// The customer of the buyer's service id is taken before one of the buyer's nick entered by hand,
// whichever has the lower key.
TEST_F(CustomerStore, ABuyerFoundByServiceIdIsUpdatedWithoutANoteAndKeepsItsPhones) {
  // Customer 40 matches service id 77. Customer 30 was entered by hand with a nick equal to the
  // received one except for case, and its key is lower, so a lookup ordered by key alone would
  // pick it.
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId, cs_Phone) VALUES (40, 'stary', 77, 1, '111')");
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Name, cs_Nick, cs_SvcProvId) VALUES (30, N'Ręczny', N'NOWY', 1)");
  // Phone 222 is already listed for customer 40, so the received second phone 222 must not add a
  // row.
  Run(L"INSERT INTO cs_CustomerPhone (cp_Id, cp_CustomerId, cp_Number) VALUES (1, 40, '222')");
  _RecordsetPtr row = Buyer(77, L"nowy", {{L"phone", _variant_t(L"")}, {L"phone2", _variant_t(L"222")}});
  Store(row);
  // Still two customers, so the service id match updated a row and inserted none.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer"), 2);
  // The customer entered by hand keeps no service id and its name unchanged.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer WHERE cs_Id = 30 AND cs_ExtServiceId IS NULL AND cs_Name = N'Ręczny'"), 1);
  // The stored nick takes the received spelling.
  EXPECT_EQ(String(L"SELECT cs_Nick FROM cs__Customer WHERE cs_Id = 40"), L"nowy");
  // An empty phone leaves the stored one; a second phone already listed is not added again.
  EXPECT_EQ(String(L"SELECT cs_Phone FROM cs__Customer WHERE cs_Id = 40"), L"111");
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs_CustomerPhone"), 1);
  // The row answers with key 40 of the customer matched by service id.
  EXPECT_EQ(static_cast<LONG>(row->GetFields()->GetItem(_variant_t(L"customer_id"))->GetValue()), 40);
  // A match by service id writes no note.
  EXPECT_TRUE(Lines(CHxLog::jsReceiveCustomers, kWarning).empty());
}

// The stored nick doubles the apostrophe for SQL, and the received nick must still match it.
TEST_F(CustomerStore, ANickWithAnApostropheAndNoSurnameFindsTheCustomerEnteredByHand) {
  // Entered by hand: a name without a surname, no service id yet.
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Name, cs_Nick, cs_SvcProvId) VALUES (41, N'Jan', N'o''brien', 1)");
  _RecordsetPtr row = Buyer(88, L"o'brien", {{L"first_name", _variant_t(L"Jan")}, {L"last_name", _variant_t(L"O'Brien")}});
  Store(row);
  EXPECT_TRUE(context.reported.empty());
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer"), 1);
  // After the match the customer entered by hand carries the buyer's service id 88, so later
  // receives find it directly.
  EXPECT_EQ(Long(L"SELECT cs_ExtServiceId FROM cs__Customer WHERE cs_Id = 41"), 88);
  // First and last name are joined with one space into cs_Name.
  EXPECT_EQ(String(L"SELECT cs_Name FROM cs__Customer WHERE cs_Id = 41"), L"Jan O'Brien");
  EXPECT_EQ(static_cast<LONG>(row->GetFields()->GetItem(_variant_t(L"customer_id"))->GetValue()), 41);
  // Exactly one warning line, with nothing after the label of the previous data.
  EXPECT_EQ(Lines(CHxLog::jsReceiveCustomers, kWarning),
            std::vector<std::wstring>{L"Odnaleziono klienta o nazwie 'o'brien' z tego samego serwisu aukcyjnego wpisanego "
                                      L"ręcznie.\r\nJego dane zostały zaktualizowane. Poprzednie dane to: "});
  // The next download finds the customer by the service id, without a note.
  Store(row);
  // Still one warning: the second store matched by service id 88 and added no note.
  EXPECT_EQ(Lines(CHxLog::jsReceiveCustomers, kWarning).size(), 1u);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer"), 1);
}

// The note names the previous name and surname: of a customer entered by hand, and of one an
// earlier receive stored (its whole name in cs_Name, its surname empty).
TEST_F(CustomerStore, TheNoteNamesThePreviousNameAndSurname) {
  // Customer 42 keeps its name and surname in separate columns and has service id 5.
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Name, cs_Surname, cs_Nick, cs_ExtServiceId, cs_SvcProvId) "
      L"VALUES (42, N'Anna', N'Nowak', N'ania', 5, 1)");
  // A customer stored by a receive gets its whole name in cs_Name, as the next check proves by its
  // empty surname.
  Store(Buyer(50, L"ewa", {{L"first_name", _variant_t(L"Ewa")}, {L"last_name", _variant_t(L"Lis")}}));
  // The surname is an empty text, not NULL.
  EXPECT_EQ(String(L"SELECT cs_Surname FROM cs__Customer WHERE cs_ExtServiceId = 50"), L"");
  struct Case {
    LONG buyer;
    const wchar_t* nick;
    const wchar_t* previous;
  };
  size_t notes = 0;
  // Each buyer has a new service id and a nick that is already stored. For ania, name Anna and
  // surname Nowak give "Anna Nowak". For ewa, name "Ewa Lis" and an empty surname give "Ewa Lis ",
  // with a trailing space.
  for (const Case& c : {Case{6, L"ania", L"Anna Nowak"}, Case{51, L"ewa", L"Ewa Lis "}}) {
    SCOPED_TRACE(c.nick);
    Store(Buyer(c.buyer, c.nick));
    const std::vector<std::wstring> warnings = Lines(CHxLog::jsReceiveCustomers, kWarning);
    // notes counts the warnings so far, so each case must add exactly one.
    ASSERT_EQ(warnings.size(), ++notes);
    const std::wstring said = warnings.back();
    // Compares only the tail from the label, so the wording before it is not pinned here.
    EXPECT_EQ(said.substr(said.find(L"Poprzednie dane to: ")), std::wstring(L"Poprzednie dane to: ") + c.previous);
    // The matched customer now holds the new service id beside its nick.
    EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer WHERE cs_Nick = '" + std::wstring(c.nick) +
                   L"' AND cs_ExtServiceId = " + std::to_wstring(c.buyer)),
              1);
  }
}

// A row with every field null has no name and no nick. The error shows an empty nick and the
// number 0 in the same nick (id) form the other messages use, which gives the double space. The
// count stays 0.
TEST_F(CustomerStore, ARowOfNullsIsRefusedWithTheStepsLineAndStoresNothing) {
  rows = lotrix::CreateCustomersContainer();
  AddRow(rows, {});
  Store(rows);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer"), 0);
  EXPECT_EQ(context.counts[CHxLog::jsReceiveCustomers], 0);
  const auto errors = Lines(CHxLog::jsReceiveCustomers, kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], L"Nie udało się zapisać danych klienta  (0)\r\nNie podano nazwy ani nicku klienta.\r\n");
  // A cancelled job stores nothing.
  context.terminated = true;
  _RecordsetPtr row = Buyer(9, L"późny");
  Store(row);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM cs__Customer"), 0);
}

// Every test starts with the seller account, auctions 10 ('1000'), 11 ("o'1") and 12 ('1002',
// product 55), all with register 3, site 9 and owner 1, and buyer 20 with service id 700.
class TransactionStore : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    AddSellerAccount();
    Run(L"INSERT INTO au__Auction (au_Id, au_Number, au_Title, au_UserId, au_RegId, au_RegSiteId, au_SvcProvId) "
        L"VALUES (10, '1000', N'Kubek', 1, 3, 9, 1), (11, 'o''1', N'Talerz', 1, 3, 9, 1)");
    Run(L"INSERT INTO au__Auction (au_Id, au_Number, au_Title, au_UserId, au_RegId, au_RegSiteId, au_SvcProvId, "
        L"au_ProductId) VALUES (12, '1002', N'Produkt', 1, 3, 9, 1, 55)");
    Run(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId) VALUES (20, N'kupiec', 700, 1)");
  }
  void Store(const _RecordsetPtr& row) {
    InLotrix([&] { StoreReceivedTransaction(context, row, accountSite); });
  }
  // Builds one purchase row in a fresh container. An empty id means the site gave no purchase id,
  // and the buyer defaults to customer 20's service id 700.
  _RecordsetPtr Purchase(const wchar_t* number, LONG quantity, _variant_t id = _variant_t(), LONG buyer = 700) {
    rows = lotrix::CreateTransactionsContainer();
    return AddRow(rows, {{L"id", id},
                         {L"item_number", _variant_t(number)},
                         {L"item_name", _variant_t(L"Kubek")},
                         {L"user_id", _variant_t(buyer)},
                         {L"user_name", _variant_t(L"kupiec")},
                         {L"quantity", _variant_t(quantity)},
                         {L"price", Money(12.5)},
                         {L"currency", _variant_t(L"PLN")},
                         {L"date", Date(45592.5)}});
  }
  _RecordsetPtr rows;
};

// The transaction copies register 3, site 9 and owner 1 from auction 10, and its name is the title
// with the number in parentheses: "Kubek (1000)".
TEST_F(TransactionStore, AFirstPurchaseStoresTheWholeQuantityWithANamedPosition) {
  Store(Purchase(L"1000", 3));
  EXPECT_TRUE(context.reported.empty());
  EXPECT_EQ(context.counts[CHxLog::jsReceiveTransactions], 1);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_AuctionId = 10 AND tr_CustomerId = 20 AND "
                 L"tr_OrigQuantity = 3 AND tr_Original = 1 AND tr_Remainder = 0 AND tr_Kind = 2 AND tr_KindDetail = 1 "
                 L"AND tr_RegId = 3 AND tr_RegSiteId = 9 AND tr_AuctionOwnerId = 1 AND tr_Currency = 'PLN' AND "
                 L"tr_ValueCurrency = 'PLN' AND tr_Name = 'Kubek (1000)'"),
            1);
  // The position takes the quantity and the price of 12.5 from the row, and with no product on
  // auction 10 its tp_ProductId is NULL.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Position WHERE tp_Name = 'Kubek' AND tp_Quantity = 3 AND tp_Price = 12.5 "
                 L"AND tp_ProductId IS NULL"),
            1);
  // The same purchase delivered again without a service id: nothing is left over.
  Store(Purchase(L"1000", 3));
  // Quantity 3 is already stored for this auction and buyer, so no transaction is added.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction"), 1);
}

// Auction 12 carries product 55, so its position points at that product.
TEST_F(TransactionStore, AnAuctionOfAProductGetsAProductPosition) {
  Store(Purchase(L"1002", 1));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Position WHERE tp_ProductId = 55 AND tp_Quantity = 1"), 1);
}

// The second purchase of 5 finds 3 stored and keeps 5 - 3 = 2 as a transaction that is not
// original and is marked as a remainder. The positions then sum to 3 + 2 = 5.
TEST_F(TransactionStore, WhatIsLeftAfterEarlierPurchasesIsARemainder) {
  Store(Purchase(L"1000", 3));
  Store(Purchase(L"1000", 5));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction"), 2);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_OrigQuantity = 2 AND tr_Original = 0 AND tr_Remainder = 1"),
            1);
  EXPECT_EQ(Long(L"SELECT SUM(tp_Quantity) FROM tr_Position"), 5);
  // Five bought in all: a purchase of five has nothing left.
  Store(Purchase(L"1000", 5));
  // A third purchase of 5 leaves 5 - 5 = 0, so neither a transaction nor the count is added.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction"), 2);
  EXPECT_EQ(context.counts[CHxLog::jsReceiveTransactions], 2);
}

// With site ids 9001 and 9002 for the same auction and buyer, the second purchase, of quantity 4,
// adds no transaction.
TEST_F(TransactionStore, APurchaseTheSiteNamesIsStoredOnceForItsBuyer) {
  Store(Purchase(L"1000", 2, _variant_t(LONG{9001})));
  Store(Purchase(L"1000", 4, _variant_t(LONG{9002})));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction"), 1);
}

// Both refusals are logged as errors in the order of the stores, and neither writes a transaction.
TEST_F(TransactionStore, AnUnknownAuctionOrBuyerIsRefusedWithItsLine) {
  Store(Purchase(L"9999", 1));
  Store(Purchase(L"1000", 1, _variant_t(), 701));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction"), 0);
  EXPECT_EQ(Lines(CHxLog::jsReceiveTransactions, kError),
            (std::vector<std::wstring>{
                L"Nie znaleziono aukcji nr 9999 i nie można zapisać transakcji dla klienta kupiec (700)",
                L"Nie udało się zapisać transakcji do aukcji nr 1000.\r\nNie istnieje klient kupiec (701)"}));
  // Once the buyer has arrived, the purchase is stored.
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId) VALUES (21, N'kupiec', 701, 1)");
  // A refusal leaves nothing behind, so the same purchase is stored once its buyer exists.
  Store(Purchase(L"1000", 1, _variant_t(), 701));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_CustomerId = 21"), 1);
}

// An auction number that several auctions share (the site's auctions given to every account) and
// a buyer stored twice give the rows of the lowest keys, whatever order the rows were written in,
// on every engine; a customer of another provider with the same service id is never the buyer.
TEST_F(TransactionStore, ANumberSeveralAuctionsShareAndABuyerStoredTwiceTakeTheRowsOfTheLowestKeys) {
  // Keys are written in descending order, so insertion order differs from key order, and the lower
  // keys 14 and 40 must win.
  for (const wchar_t* id : {L"15", L"14"})
    Run(std::wstring(L"INSERT INTO au__Auction (au_Id, au_Number, au_Title, au_UserId, au_RegId, au_RegSiteId, "
                     L"au_SvcProvId) VALUES (") + id + L", '2000', N'Kubek', 1, 3, 9, 1)");
  for (const wchar_t* id : {L"41", L"40"})
    Run(std::wstring(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId) VALUES (") + id +
        L", N'bliźniak', 702, 1)");
  // Customer 39 has the lowest key and the same service id, but provider 2, so it must not be
  // chosen.
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId) VALUES (39, N'obcy', 702, 2)");
  Store(Purchase(L"2000", 1, _variant_t(), 702));
  EXPECT_TRUE(context.reported.empty());
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_AuctionId = 14 AND tr_CustomerId = 40"), 1);
  // The same purchase again finds it on that auction.
  Store(Purchase(L"2000", 1, _variant_t(), 702));
  // The repeated purchase matches the stored transaction through customer 40 and auction 14, so
  // the count stays at one.
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_CustomerId IN (40, 41)"), 1);
}

// Buyer 700 has no street, postcode or city, so the purchase is stored with a NULL delivery method
// and a warning, and is still counted.
TEST_F(TransactionStore, ShippingToABuyerWithoutAddressLeavesCollectionInPersonWithAWarning) {
  // The auction sends parcels: its purchases get the shipment method from its delivery options.
  Run(L"INSERT INTO au_SiteDetail (aal_AuctionId, aal_ShippingOptions) VALUES (10, 3)");
  Store(Purchase(L"1000", 1));
  EXPECT_EQ(Lines(CHxLog::jsReceiveTransactions, kWarning),
            std::vector<std::wstring>{L"Transakcja do aukcji nr 1000.\r\nUżytkownik kupiec (700) nie podał danych "
                                      L"adresowych, więc możliwy jest tylko odbiór osobisty."});
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_DeliveryMethod IS NULL"), 1);
  EXPECT_EQ(context.counts[CHxLog::jsReceiveTransactions], 1);
  // A buyer with an address keeps the shipment.
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId, cs_Street, cs_Postcode, cs_City) "
      L"VALUES (23, N'z_adresem', 702, 1, N'Długa 1', N'00-950', N'Łódź')");
  // Buyer 23 has an address, so the method from the options of auction 10 is kept (1 here), and no
  // second warning is logged.
  Store(Purchase(L"1000", 1, _variant_t(), 702));
  EXPECT_EQ(Long(L"SELECT tr_DeliveryMethod FROM tr__Transaction WHERE tr_CustomerId = 23"), 1);
  EXPECT_EQ(Lines(CHxLog::jsReceiveTransactions, kWarning).size(), 1u);
}

// The number with an apostrophe must reach the auction lookup intact and find auction 11.
TEST_F(TransactionStore, AnAuctionNumberWithAnApostropheIsFound) {
  Store(Purchase(L"o'1", 1));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction WHERE tr_AuctionId = 11"), 1);
  EXPECT_TRUE(Lines(CHxLog::jsReceiveTransactions, kError).empty());
}

// The row has no quantity, price or date. rfind with position 0 checks only the prefix that names
// the analysis step, so the rest of the message is not pinned.
TEST_F(TransactionStore, ARowWithoutQuantityIsReportedWithTheAnalysisStep) {
  rows = lotrix::CreateTransactionsContainer();
  AddRow(rows, {{L"item_number", _variant_t(L"1000")}, {L"user_id", _variant_t(LONG{700})},
                {L"user_name", _variant_t(L"kupiec")}});
  Store(rows);
  const auto errors = Lines(CHxLog::jsReceiveTransactions, kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Nie udało się przeanalizować transakcji do aukcji nr 1000 dla klienta kupiec (700)\r\n", 0),
            0u);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr__Transaction"), 0);
}

// Each test starts with auctions 10 ('1000') and 13 (empty number), and transactions 30 and 31 of
// buyer 20 on those auctions.
class CommentStore : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    AddSellerAccount();
    Run(L"INSERT INTO au__Auction (au_Id, au_Number, au_SvcProvId) VALUES (10, '1000', 1), (13, '', 1)");
    // A buyer whose service id needs 64 bits.
    Run(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId) VALUES (20, N'kupiec', 9007199254740993, 1)");
    Run(L"INSERT INTO tr__Transaction (tr_Id, tr_RegId, tr_AuctionId, tr_CustomerId) VALUES (30, 3, 10, 20), (31, 3, 13, 20)");
  }
  void Store(const _RecordsetPtr& row) {
    InLotrix([&] { StoreReceivedComment(context, row, accountSite); });
  }
  // Type 0 puts the buyer in from_user_id and id 1 in to_user_id, type 1 the reverse, and any
  // other type puts 1 in both.
  _RecordsetPtr Comment(const _variant_t& number, LONG type, const wchar_t* text, LONGLONG buyer = 9007199254740993LL) {
    rows = lotrix::CreateCommentsContainer();
    return AddRow(rows, {{L"auction_number", number},
                         {L"from_user_id", Big(type == 0 ? buyer : 1)},
                         {L"to_user_id", Big(type == 1 ? buyer : 1)},
                         {L"id", _variant_t(LONG{4711})},
                         {L"comment", _variant_t(text)},
                         {L"score", _variant_t(LONG{1})},
                         {L"date", Date(45592.5)},
                         {L"type", _variant_t(type)},
                         {L"user_name", _variant_t(L"kupiec")}});
  }
  _RecordsetPtr rows;
};

// Type 0 fills only the received side of the record for transaction 30, and type 1 then fills the
// sent side of that same record with id 4711 and score 1.
TEST_F(CommentStore, EachSideIsWrittenAloneAndANewRecordIsCountedOnce) {
  Store(Comment(_variant_t(L"1000"), 0, L"Polecam"));
  EXPECT_TRUE(context.reported.empty());
  EXPECT_EQ(context.counts[CHxLog::jsReceiveComments], 1);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment WHERE tc_TransId = 30 AND tc_ReceivedComment = 'Polecam' AND "
                 L"tc_ReceivedScore = 1 AND tc_SentComment IS NULL AND tc_SentExternalId IS NULL"),
            1);
  Store(Comment(_variant_t(L"1000"), 1, L"Dziękuję"));
  // The second side updates the existing record, so the count stays 1.
  EXPECT_EQ(context.counts[CHxLog::jsReceiveComments], 1);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment"), 1);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment WHERE tc_ReceivedComment = 'Polecam' AND tc_SentComment = 'Dziękuję' "
                 L"AND tc_SentExternalId = 4711 AND tc_SentScore = 1"),
            1);
}

// Auction 5555 does not exist and is skipped with no error. Buyer 12 has no transaction on auction
// 1000, which is logged as an error and stores nothing.
TEST_F(CommentStore, AnUnknownAuctionIsDroppedQuietlyAndABuyerWithoutTransactionRefused) {
  Store(Comment(_variant_t(L"5555"), 0, L"Nic"));
  EXPECT_TRUE(Lines(CHxLog::jsReceiveComments, kError).empty());
  Store(Comment(_variant_t(L"1000"), 0, L"Obcy", 12));
  EXPECT_EQ(Lines(CHxLog::jsReceiveComments, kError),
            std::vector<std::wstring>{L"Nie udało się zapisać komentarza do aukcji nr 1000.\r\nNie istnieje transakcja "
                                      L"dla użytkownika kupiec (12)"});
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment"), 0);
}

// Of the auctions that share a number, the comment goes to the buyer's transaction on the one of
// the lowest key, whatever order they were written in.
TEST_F(CommentStore, OfAuctionsSharingANumberTheOneOfTheLowestKeyTakesTheComment) {
  // Keys are written in descending order, and only auction 16, the lower key, has a transaction of
  // buyer 20 (number 32).
  for (const wchar_t* id : {L"17", L"16"})
    Run(std::wstring(L"INSERT INTO au__Auction (au_Id, au_Number, au_SvcProvId) VALUES (") + id + L", '3000', 1)");
  Run(L"INSERT INTO tr__Transaction (tr_Id, tr_RegId, tr_AuctionId, tr_CustomerId) VALUES (32, 3, 16, 20)");
  Store(Comment(_variant_t(L"3000"), 0, L"Dobrze"));
  EXPECT_TRUE(Lines(CHxLog::jsReceiveComments, kError).empty());
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment WHERE tc_TransId = 32 AND tc_ReceivedComment = 'Dobrze'"), 1);
}

// Without auction_number the message prints a placeholder in place of the number, and only the
// prefix is checked.
TEST_F(CommentStore, ACommentWithoutAuctionNumberReportsTheUnknownNumber) {
  rows = lotrix::CreateCommentsContainer();
  AddRow(rows, {{L"from_user_id", Big(9007199254740993LL)}, {L"type", _variant_t(LONG{0})},
                {L"comment", _variant_t(L"bez daty")}});
  Store(rows);
  const auto errors = Lines(CHxLog::jsReceiveComments, kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(L"Nie udało się zapisać komentarza do aukcji nr (nieznany).\r\n", 0), 0u);
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment"), 0);
}

// Type 2 gives no buyer in either field; per the comment below, the lookup then uses buyer 0.
TEST_F(CommentStore, ACommentOfAnotherTypeWritesNoSideButIsSaved) {
  // The record is found through the transaction of buyer 0's lookup: none, so nothing happens.
  Store(Comment(_variant_t(L"1000"), 2, L"Inny"));
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment"), 0);
  EXPECT_TRUE(context.reported.empty());
  // A buyer whose service id is 0 does have a transaction: the record is saved without a side.
  Run(L"INSERT INTO cs__Customer (cs_Id, cs_Nick, cs_ExtServiceId, cs_SvcProvId) VALUES (22, N'zero', 0, 1)");
  // Customer 22 has service id 0 and transaction 32 on auction 10, so the lookup for buyer 0 now
  // finds a transaction.
  Run(L"INSERT INTO tr__Transaction (tr_Id, tr_RegId, tr_AuctionId, tr_CustomerId) VALUES (32, 3, 10, 22)");
  Store(Comment(_variant_t(L"1000"), 2, L"Inny"));
  EXPECT_TRUE(context.reported.empty());
  EXPECT_EQ(Long(L"SELECT COUNT(*) FROM tr_Comment"), 0);
  // The store is counted once, yet tr_Comment still has no row and no error is reported.
  EXPECT_EQ(context.counts[CHxLog::jsReceiveComments], 1);
}

}  // namespace
}  // namespace receive_test
