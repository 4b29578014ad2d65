// The store of received auctions: the provider's auction object made to agree with the row, and
// the answers the connector reads back from it.
#include "auctions/sync/receivestores.h"
#include "auctions/sync/storetools.h"
#include "platform/strings/oledatetime.h"
#include "shared/satools.h"
#include "shared/sqltools.h"

namespace lotrix {

using namespace stores;

namespace {

// String-table ids of the step texts a failure is reported with: finding the auction, saving a new
// auction's data, saving its images and saving the auction.
constexpr UINT kStrFindAuction = 130;
constexpr UINT kStrSaveAuctionData = 131;
constexpr UINT kStrSaveImages = 132;
constexpr UINT kStrSaveAuction = 133;

// Gives a VT_BOOL variant. Short below gives the same truth as a VT_I2, with -1 for true (the
// numeric value of VARIANT_TRUE) and 0 for false.
_variant_t Bool(bool value) {
  _variant_t v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
_variant_t Short(bool value) {
  _variant_t v;
  v.vt = VT_I2;
  v.iVal = value ? -1 : 0;
  return v;
}
// These test only the variant type, so a currency or date held under another type is not
// recognised, and the writers below leave such a field alone.
bool IsMoney(const _variant_t& v) { return v.vt == VT_CY; }
bool IsDate(const _variant_t& v) { return v.vt == VT_DATE; }
// Whether the value converts to true.
bool IsTrue(const _variant_t& v) {
  // A value IsNull accepts, or one VariantChangeType cannot turn into a boolean, counts as false;
  // otherwise the converted boolean decides.
  if (IsNull(v)) return false;
  _variant_t converted;
  if (FAILED(VariantChangeType(&converted, &v, 0, VT_BOOL))) return false;
  return converted.boolVal != VARIANT_FALSE;
}
constexpr LONGLONG kOneZloty = 10000;  // 1.00 as a currency value

// The container's filter is empty again when the images are written, also on a failure.
class CEmptyFilterAtEnd {
 public:
  // Holds the container recordset whose filter WriteAuctionImages narrows to one auction.
  explicit CEmptyFilterAtEnd(_RecordsetPtr rs) : m_rs(std::move(rs)) {}
  // The destructor also runs while an exception unwinds the stack, so a failure to reset the
  // filter is swallowed: a second exception leaving a destructor would end the program.
  ~CEmptyFilterAtEnd() {
    try {
      m_rs->PutFilter(_variant_t(L""));
    } catch (const _com_error&) {
    }
  }

 private:
  _RecordsetPtr m_rs;
};

// Checks and saves the auction, or writes the validation messages into the row and the log; a
// saved auction is counted once however often the connector hands the row over.
void SaveAndCount(CReceiveContext& context, const IFlgItemPtr& item, const _RecordsetPtr& row, bool withImages,
                  const CStoreStep& step, CHxLog& log) {
  // Without images, the row is answered as lacking a full header, and the item is saved without
  // the validation check. With images, the item is checked first. A failing check writes its
  // messages into the row's `errors` column and into the log, and the auction is neither saved nor
  // counted.
  if (!withImages) {
    Put(row, L"has_full_header", Short(false));
    Check(item->Save(), item, __uuidof(IFlgItem));
  } else {
    const HRESULT checked = item->Check();
    if (FAILED(checked)) {
      // An empty message text leaves `errors` as it was; the log line still gets the step text.
      const CString messages = ValidationMessages(item);
      if (!messages.IsEmpty()) Put(row, L"errors", _variant_t(messages.GetString()));
      if (log.Started()) log.Error(step.Text() + L"\r\n" + messages);
      return;
    }
    Check(item->Save(), item, __uuidof(IFlgItem));
  }
  // `counted` marks a row already counted, so the count rises only the first time the row is
  // saved. Any value other than a true VT_BOOL, NULL included, counts as not counted yet.
  const _variant_t counted = Value(row, L"counted");
  if (!(counted.vt == VT_BOOL && counted.boolVal != VARIANT_FALSE)) {
    Put(row, L"counted", Bool(true));
    context.CountReceived(CHxLog::jsReceiveAuctions);
  }
}

// Builds the four ids InitNew takes, at indexes 0 to 3 in the order reg_id, regsite_id, site_id,
// service_id, with LongOr's fallback of 0. For example, columns 7, 12, 3 and 5 give [7, 12, 3, 5].
// The caller owns the returned array.
SAFEARRAY* AccountIds(const _RecordsetPtr& accountSite) {
  SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 4);
  if (!ids) _com_issue_error(E_OUTOFMEMORY);
  const wchar_t* fields[] = {L"reg_id", L"regsite_id", L"site_id", L"service_id"};
  for (LONG i = 0; i < 4; ++i) {
    LONG value = LongOr(Value(accountSite, fields[i]), 0);
    SafeArrayPutElement(ids, &i, &value);
  }
  return ids;
}

}  // namespace

// Copies the row's auction columns onto the auction. Each helper writes a field only when the
// row's value has the expected variant type (text, VT_I4 or VT_CY), so a NULL or differently typed
// column leaves the auction's current value. With `positive`, a money field is written only above
// zero: a buy-now or minimum price of 0.00 is skipped, while a zero start price, commission or fee
// is written.
void WriteAuctionFields(const IHxAuctionPtr& auction, const _RecordsetPtr& row, bool skipDescription) {
  IHxAuction* a = auction.GetInterfacePtr();
  if (!a) _com_issue_error(E_POINTER);
  auto call = [&](HRESULT hr) { Check(hr, a, __uuidof(IAuction)); };
  auto text = [&](const wchar_t* field, HRESULT (IHxAuction::*put)(BSTR)) {
    const _variant_t v = Value(row, field);
    if (IsText(v)) call((a->*put)(v.bstrVal));
  };
  auto number = [&](const wchar_t* field, HRESULT (IHxAuction::*put)(LONG)) {
    const _variant_t v = Value(row, field);
    if (v.vt == VT_I4) call((a->*put)(v.lVal));
  };
  auto money = [&](const wchar_t* field, HRESULT (IHxAuction::*put)(CY), bool positive) {
    const _variant_t v = Value(row, field);
    if (IsMoney(v) && (!positive || v.cyVal.int64 > 0)) call((a->*put)(v.cyVal));
  };
  text(L"number", &IHxAuction::PutNumber);
  text(L"title", &IHxAuction::PutTitle);
  number(L"category", &IHxAuction::PutCategory);
  number(L"bid_count", &IHxAuction::PutBidCount);
  money(L"bin_price", &IHxAuction::PutBuyNowPrice, true);
  money(L"min_price", &IHxAuction::PutMinimumPrice, true);
  money(L"start_price", &IHxAuction::PutStartPrice, false);
  money(L"commission", &IHxAuction::PutCommission, false);
  number(L"sold", &IHxAuction::PutSoldCount);
  money(L"fee", &IHxAuction::PutFee, false);
  number(L"duration", &IHxAuction::PutDuration);
  const _variant_t start = Value(row, L"start_date");
  if (IsDate(start)) {
    // A start date that has passed makes the auction a running one.
    if (COleDateTime::GetCurrentTime().m_dt > start.date) call(a->PutState(3));
    call(a->PutStartDate(start.date));
  }
  const _variant_t end = Value(row, L"end_date");
  if (IsDate(end)) call(a->PutEndDate(end.date));
  number(L"hit_count", &IHxAuction::PutHitCount);
  money(L"price", &IHxAuction::PutPrice, false);
  number(L"watcher_count", &IHxAuction::PutWatcherCount);
  number(L"quantity", &IHxAuction::PutQuantity);
  text(L"location", &IHxAuction::PutLocation);
  // Country and region are passed as variants of whatever type the row holds; only a null value is
  // skipped.
  const _variant_t country = Value(row, L"country");
  if (!IsNull(country)) call(a->PutCountry(country));
  const _variant_t region = Value(row, L"region");
  if (!IsNull(region)) call(a->PutRegion(region));
  const _variant_t isPrivate = Value(row, L"private");
  if (!IsNull(isPrivate)) call(a->PutPrivate(Converted(isPrivate, VT_BOOL).boolVal));
  if (!skipDescription) text(L"description", &IHxAuction::PutDescription);
  // This runs after the start-date step, so an ended auction ends in state 4 even when its start
  // date has passed and state 3 was set above.
  if (IsTrue(Value(row, L"ended"))) call(a->PutState(4));
}

// An auction without the IAuctionOptions interface is left as it is, with no error. The queried
// pointer is attached to `options` without another AddRef, so it is released once when the
// function returns.
void WriteAuctionOptions(const IHxAuctionPtr& auction, const _RecordsetPtr& row) {
  IAuctionOptions* raw = nullptr;
  if (!auction || FAILED(auction->QueryInterface(__uuidof(IAuctionOptions), reinterpret_cast<void**>(&raw))) || !raw)
    return;
  IAuctionOptionsPtr options(raw, false);
  auto call = [&](HRESULT hr) { Check(hr, raw, __uuidof(IAuctionOptions)); };
  const _variant_t start = Value(row, L"start_price");
  const _variant_t bin = Value(row, L"bin_price");
  // Sale type is 2 for a shop item. Otherwise it is 0 when the start price is at least 1.00, else
  // 1 when the buy-now price is, and 0 when neither is. Example: start 0.50 (5000) with buy-now
  // 20.00 (200000) gives 1, while a start price of 1.00 keeps 0 whatever the buy-now price.
  LONG saleType = 0;
  if (IsTrue(Value(row, L"shop_item"))) saleType = 2;
  else if (IsMoney(start) && start.cyVal.int64 >= kOneZloty) saleType = 0;
  else if (IsMoney(bin) && bin.cyVal.int64 >= kOneZloty) saleType = 1;
  call(options->PutSaleType(saleType));
  const std::pair<const wchar_t*, HRESULT (IAuctionOptions::*)(LONG)> sets[] = {
      {L"enh_opts", &IAuctionOptions::PutEnhancements},
      {L"pay_opts", &IAuctionOptions::PutPaymentOptions},
      {L"ship_opts", &IAuctionOptions::PutShippingOptions}};
  for (const auto& [field, put] : sets) {
    const _variant_t v = Value(row, field);
    if (v.vt == VT_I4) call((raw->*put)(v.lVal));
  }
  const _variant_t info = Value(row, L"additional_info");
  if (IsText(info)) call(options->PutAdditionalInfo(info.bstrVal));
  // For each cost, a non-negative amount sets it, and VT_NULL marks it as not set (0). A negative
  // amount or another type, VT_EMPTY included, leaves the auction's cost untouched.
  const _variant_t transfer = Value(row, L"transfer_cost");
  if (IsMoney(transfer) && transfer.cyVal.int64 >= 0) call(options->PutTransferCost(transfer.cyVal));
  else if (transfer.vt == VT_NULL) call(options->PutTransferCostSet(0));
  const _variant_t shipping = Value(row, L"shipping_cost");
  if (IsMoney(shipping) && shipping.cyVal.int64 >= 0) call(options->PutShippingCost(shipping.cyVal));
  else if (shipping.vt == VT_NULL) call(options->PutShippingCostSet(0));
}

// Replaces the auction's image list with the container rows of this auction's number and type 3.
// Each image goes into the program's image store, and its id is added to the list unless the list
// already holds it. A null container leaves the images as they are.
void WriteAuctionImages(const IHxAuctionPtr& auction, const _RecordsetPtr& images) {
  if (!images) return;
  IHxAuction* a = auction.GetInterfacePtr();
  if (!a) _com_issue_error(E_POINTER);
  BSTR rawNumber = nullptr;
  Check(a->GetNumber(&rawNumber), a, __uuidof(IAuction));
  // The number's string is taken over by `number` and freed with it.
  const _bstr_t number(rawNumber, false);
  CString filter;
  filter.Format(L"auction_number='%ls' AND type=3", hxSqlQuote(static_cast<const wchar_t*>(number)).GetString());
  // Declared before the filter is set, so the filter is emptied on every way out, including an
  // exception from the image store.
  CEmptyFilterAtEnd restore(images);
  images->PutFilter(_variant_t(filter.GetString()));
  // With two or more matching rows, each image name gets the row's position; a single image is
  // named by the title alone.
  const bool numbered = images->GetRecordCount() >= 2;

  IUnknown* rawList = nullptr;
  Check(a->GetImages(&rawList), a, __uuidof(IAuction));
  IUnknownPtr listObject(rawList, false);
  IAuctionImagesPtr list = Face<IAuctionImages>(listObject);
  IHxAppServicesPtr services = Face<IHxAppServices>(hx::Instance());
  IUnknown* rawStore = nullptr;
  Check(services->GetImageStore(&rawStore), services, __uuidof(IHxAppServices));
  IUnknownPtr storeObject(rawStore, false);
  IHxImageStorePtr store = Face<IHxImageStore>(storeObject);
  // The list is cleared before the loop, so it ends holding only the ids added by this pass.
  Check(list->Clear(), list, __uuidof(IAuctionImages));

  BSTR rawTitle = nullptr;
  Check(a->GetTitle(&rawTitle), a, __uuidof(IAuction));
  const CString title(rawTitle ? rawTitle : L"");
  SysFreeString(rawTitle);
  LONG running = 0;
  if (images->GetRecordCount() > 0) images->MoveFirst();
  for (; !images->GetadoEOF(); images->MoveNext()) {
    // This is counted before the skips, so a name carries the row's position. With a NULL first
    // row and an image in the second, that image is named "<title> 2".
    ++running;
    const _variant_t image = Value(images, L"image");
    if (IsNull(image)) continue;
    // An array image with no elements in its first dimension is skipped like a NULL one.
    if ((image.vt & VT_ARRAY) && (!image.parray || image.parray->rgsabound[0].cElements == 0)) continue;
    CString name = title;
    if (numbered) name.AppendFormat(L" %d", running);
    LONG id = 0;
    Check(store->AddImage(_bstr_t(name.GetString()), image, &id), store, __uuidof(IHxImageStore));
    VARIANT_BOOL contains = VARIANT_FALSE;
    Check(list->Contains(_variant_t(id), &contains), list, __uuidof(IAuctionImages));
    // Contains keeps each id in the list once, even when the store answers the same id for two
    // rows.
    if (contains == VARIANT_FALSE) Check(list->Add(_variant_t(id)), list, __uuidof(IAuctionImages));
  }
}

namespace {

// One call of the auction store: the received row with its download's images, and what the
// lookup found of the stored auction.
struct AuctionCall {
  // The references point at the caller's objects and hold only during one StoreReceivedAuction
  // call.
  CReceiveContext& context;
  const _RecordsetPtr& row;
  const _RecordsetPtr& images;
  const _RecordsetPtr& accountSite;
  bool noImages;
  CHxLog& log;
  // The text of the current step, which a failure is reported with.
  CStoreStep step{};
  GUID clsid = GUID_NULL;
  // A row without auction details (NULL `blocked`) never writes an auction.
  bool detailsMissing = false;
  // Empty when no auction with this number and account is stored, which leads to creating one.
  std::optional<LONG> storedId{};
  // The stored `au_CatId`; 1 or more counts as a full header.
  LONG storedCategory = 0;
};

// Finds the stored auction by the row's number and the account; false when there is nothing to
// store (a row without title) or the lookup failed (reported).
bool FindStoredAuction(AuctionCall& call, CLookup& lookup) {
  try {
    // A row without a title returns false without a report, so nothing is stored or answered.
    if (IsNull(Value(call.row, L"title"))) return false;
    CString sql;
    // The number is quoted with hxSqlQuote. Ordering by id makes the lowest id win when several
    // auctions share the number.
    sql.Format(L"SELECT au_Id, au_UserId, au_RegId, au_SiteId, au_CatId FROM au__Auction WHERE au_Number='%ls' AND "
               L"au_RegId=%ld ORDER BY au_Id",
               hxSqlQuote(TextOf(Value(call.row, L"number"))).GetString(),
               LongOr(Value(call.accountSite, L"reg_id"), 0));
    _RecordsetPtr found = lookup.Open(sql);
    // Both fields are set whether or not an auction is found, since updating and creating both use
    // them.
    call.detailsMissing = IsNull(Value(call.row, L"blocked"));
    call.clsid = call.context.AuctionClassOf(LongOr(Value(call.accountSite, L"service_id"), 0));
    if (!lookup.Empty()) {
      found->MoveFirst();
      call.storedId = AsLong(Value(found, L"au_Id"));
      call.storedCategory = LongOr(Value(found, L"au_CatId"), 0);
    }
    return true;
  } catch (const _com_error& e) {
    call.context.ReportError(e, CHxResString(kStrFindAuction).Text(), call.log);
    return false;
  }
}

// Answers the connector about the stored auction in the row (written with ADO Update): whether
// it has a full header and full data, how much of it was sold, its id.
void AnswerStoredAuction(AuctionCall& call, CLookup& lookup) {
  // Precondition: storedId holds a value.
  const _RecordsetPtr& row = call.row;
  const LONG id = *call.storedId;
  const bool fullHeader = call.storedCategory >= 1;
  if (call.noImages) Put(row, L"has_full_header", Bool(fullHeader));
  if (call.context.FullAuctionData()) {
    bool fullData = false;
    if (fullHeader) {
      CString sql;
      sql.Format(L"SELECT aal_Description FROM au_SiteDetail WHERE aal_AuctionId=%ld", id);
      _RecordsetPtr detail = lookup.Open(sql);
      if (!lookup.Empty()) {
        detail->MoveFirst();
        const _variant_t description = detail->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue();
        // Full data needs a full header and a detail row whose description IsText accepts with its
        // second argument set; otherwise it stays false.
        fullData = IsText(description, true);
      }
    }
    Put(row, L"has_full_data", Bool(fullData));
  }
  CString sql;
  // ISNULL turns the sum over no transactions into 0, so an auction with none answers 0.
  sql.Format(L"SELECT ISNULL(SUM(tr_OrigQuantity), 0) AS sold_sum FROM tr__Transaction WHERE tr_AuctionId=%ld", id);
  _RecordsetPtr sold = lookup.Open(sql);
  Put(row, L"sold_sum", Converted(Value(sold, L"sold_sum"), VT_I4));
  Put(row, L"auction_id", _variant_t(id));
  // Writes the answer columns into the row's record, where the connector reads them.
  row->Update();
}

// Loads the stored auction, writes the row into it (it keeps its own sale type) and saves it.
void UpdateStoredAuction(AuctionCall& call) {
  const _variant_t number = Value(call.row, L"number");
  IFlgItemPtr item = CreateItem(call.clsid);
  IHxAuctionPtr auction = Face<IAuction>(item);
  // The step names the auction only when the number is text; otherwise it keeps its earlier text.
  if (IsText(number, true)) call.step.Set(kStrSaveAuction, TextOf(number));
  if (call.noImages) Check(auction->PutHeaderFlag(0), auction, __uuidof(IAuction));
  Check(item->Load(CHxInstance::GetDataFactory(), _variant_t(*call.storedId)), item, __uuidof(IFlgItem));
  Check(item->BeginEdit(), item, __uuidof(IFlgItem));
  // The stored shop flag is copied into the row, so WriteAuctionOptions derives the sale type from
  // the stored auction rather than the received row.
  VARIANT_BOOL shopItem = VARIANT_FALSE;
  Check(auction->GetShopItem(&shopItem), auction, __uuidof(IAuction));
  Put(call.row, L"shop_item", Short(shopItem != VARIANT_FALSE));
  WriteAuctionFields(auction, call.row, false);
  WriteAuctionOptions(auction, call.row);
  WriteAuctionImages(auction, call.images);
  // Validation runs only when images are written: the call has images and was not told to skip
  // them.
  SaveAndCount(call.context, item, call.row, !call.noImages && call.images, call.step, call.log);
}

// Creates the auction for the account of the account-site row, owned by the user, from the row
// with its images, and saves it.
void CreateAuction(AuctionCall& call, LONG userId) {
  const _variant_t numberValue = Value(call.row, L"number");
  IFlgItemPtr item = CreateItem(call.clsid);
  IHxAuctionPtr auction = Face<IAuction>(item);
  // A new auction needs a text number. Otherwise E_UNEXPECTED reaches StoreReceivedAuction, which
  // reports it with the step text set so far.
  if (!IsText(numberValue, true)) _com_issue_error(E_UNEXPECTED);
  const CString number = TextOf(numberValue);
  // The step text moves from saving data to saving images and then the auction, so a failure is
  // reported with its stage.
  call.step.Set(kStrSaveAuctionData, number);
  _variant_t ids;
  ids.vt = VT_ARRAY | VT_I4;
  // From here the array is owned by `ids` and destroyed with it.
  ids.parray = AccountIds(call.accountSite);
  Check(item->InitNew(CHxInstance::GetDataFactory(), ids), item, __uuidof(IFlgItem));
  Check(auction->PutOwnerUserId(userId), auction, __uuidof(IAuction));
  // An empty description is set first, so the auction has one even when the row's description is
  // not text.
  Check(auction->PutDescription(_bstr_t(L"")), auction, __uuidof(IAuction));
  WriteAuctionFields(auction, call.row, false);
  WriteAuctionOptions(auction, call.row);
  if (call.images) {
    call.step.Set(kStrSaveImages, number);
    WriteAuctionImages(auction, call.images);
    call.step.Set(kStrSaveAuction, number);
  }
  SaveAndCount(call.context, item, call.row, static_cast<bool>(call.images), call.step, call.log);
}

}  // namespace

// A failed lookup is reported by FindStoredAuction itself. A later COM error is reported with the
// current step text and stops only this row.
void StoreReceivedAuction(CReceiveContext& context, const _RecordsetPtr& row, const _RecordsetPtr& images,
                          const _RecordsetPtr& accountSite, LONG userId, bool checkOnly, bool noImages) {
  AuctionCall call{context, row, images, accountSite, noImages, context.ReceiveLog(CHxLog::jsReceiveAuctions), {}};
  const CRecordReads reads;
  CLookup lookup;
  if (!FindStoredAuction(call, lookup)) return;
  try {
    if (call.storedId) {
      AnswerStoredAuction(call, lookup);
      // A check, or a row without details, leaves the stored auction as it is.
      if (!checkOnly && !call.detailsMissing) UpdateStoredAuction(call);
    } else if (!call.detailsMissing) {
      // When no auction is stored, a row with details is created even when `checkOnly` is set.
      CreateAuction(call, userId);
    }
  } catch (const _com_error& e) {
    context.ReportError(e, call.step.Text(), call.log);
  }
}

}  // namespace lotrix
