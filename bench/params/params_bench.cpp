// Merges category trees of 3,000 and 30,000 categories (ten children a category, no leaf given, so
// the leaf rule searches the container for every one) into two sites, and 5,000 form fields with
// ten values each into a third, through the site object on a product database: the first store
// (everything new) and the store again (everything matched), each with its save. Prints the
// times and the ratios of the large tree's times to the small one's (ten times the rows).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "auctions/sync/paramstore.h"
#include "bench/usage.h"
#include "host/host.h"
#include "platform/base/utf8.h"
#include "platform/registry/registry.h"
#include "shared/hxinstance.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Any failing COM call ends the whole process with exit code 1, printing the HRESULT as eight hex
// digits, so later steps never run on a broken state.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
    std::exit(1);
  }
}

// Builds an in-memory ADO recordset: Open has no connection or source. Text fields get 255
// characters and all others size 4. ADO's "Optimize" property, which asks for a client-side index,
// is set only after Open, and only on the fields in `indexed`.
_RecordsetPtr Container(std::initializer_list<std::pair<const wchar_t*, DataTypeEnum>> fields,
                        std::initializer_list<const wchar_t*> indexed) {
  _RecordsetPtr rs(__uuidof(Recordset));
  for (const auto& [name, type] : fields)
    rs->Fields->Append(name, type, type == adVarWChar ? 255 : 4, static_cast<FieldAttributeEnum>(100));
  rs->Open(vtMissing, vtMissing, adOpenUnspecified, adLockUnspecified, 0);
  for (const wchar_t* name : indexed) rs->Fields->Item[name]->Properties->Item[L"Optimize"]->Value = _variant_t(true);
  return rs;
}

// Ids run from 1 to count, and each parent is id / 10, so id 37 gets parent 3 and position 7. Ids
// 1 to 9 hang under 0, and every id up to count / 10 has ten children. For 3,000 that makes ids 1
// to 300 parents and 2,700 leaves. The leaf, virtual and cat_id fields are left unset.
_RecordsetPtr Tree(LONG count) {
  _RecordsetPtr rs = Container({{L"id", adInteger}, {L"name", adVarWChar}, {L"parent_id", adInteger},
                                {L"position", adInteger}, {L"expired", adBoolean}, {L"leaf", adBoolean},
                                {L"virtual", adBoolean}, {L"cat_id", adInteger}},
                               {L"id", L"cat_id", L"parent_id"});
  FieldsPtr f = rs->Fields;
  for (LONG i = 1; i <= count; ++i) {
    rs->AddNew();
    f->Item[L"id"]->Value = _variant_t(i);
    f->Item[L"name"]->Value = _variant_t((L"Kategoria " + std::to_wstring(i)).c_str());
    f->Item[L"parent_id"]->Value = _variant_t(static_cast<LONG>(i / 10));
    f->Item[L"position"]->Value = _variant_t(i % 10);
    f->Item[L"expired"]->Value = _variant_t(false);
    rs->Update();
  }
  return rs;
}

// Each field i gets cat_id i % 300 and values / fields values with ident 1, 2 and so on. The
// division is integral, so a remainder of values is never made. For 5,000 and 50,000 that is ten
// values per field.
void FieldsAndValues(LONG fields, LONG values, _RecordsetPtr& outFields, _RecordsetPtr& outValues) {
  outFields = Container({{L"id", adInteger}, {L"cat_id", adInteger}, {L"title", adVarWChar}, {L"input_type", adInteger},
                         {L"data_type", adInteger}, {L"default", adInteger}, {L"required", adBoolean},
                         {L"position", adInteger}, {L"length", adInteger}, {L"min_val", adDouble},
                         {L"max_val", adDouble}, {L"description", adVarWChar}, {L"help", adVarWChar},
                         {L"internal_id", adInteger}},
                        {L"id"});
  outValues = Container({{L"field_id", adInteger}, {L"name", adVarWChar}, {L"ident", adInteger}, {L"code", adVarWChar},
                         {L"position", adInteger}, {L"internal_id", adInteger}},
                        {L"ident", L"field_id", L"internal_id"});
  for (LONG i = 1; i <= fields; ++i) {
    outFields->AddNew();
    outFields->Fields->Item[L"id"]->Value = _variant_t(i);
    outFields->Fields->Item[L"cat_id"]->Value = _variant_t(i % 300);
    outFields->Fields->Item[L"title"]->Value = _variant_t((L"Pole " + std::to_wstring(i)).c_str());
    outFields->Update();
    for (LONG k = 1; k <= values / fields; ++k) {
      outValues->AddNew();
      outValues->Fields->Item[L"field_id"]->Value = _variant_t(i);
      outValues->Fields->Item[L"ident"]->Value = _variant_t(k);
      outValues->Fields->Item[L"name"]->Value = _variant_t((L"Wartość " + std::to_wstring(k)).c_str());
      outValues->Update();
    }
  }
}

// Creates the site object by its ProgID, loads the site row `id` through the factory and calls
// BeginEdit. The object is returned in edit state, ready for the merge.
IUnknownPtr Site(LONG id, const IFlgDataFactoryPtr& factory) {
  CLSID clsid = GUID_NULL;
  Check(CLSIDFromProgID(L"Vantor.CoSite", &clsid), "CLSIDFromProgID");
  IUnknownPtr site;
  Check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(IUnknown), reinterpret_cast<void**>(&site)), "create");
  IFlgItemPtr item(site);
  Check(item->Load(factory, _variant_t(id)), "Load");
  Check(item->BeginEdit(), "BeginEdit");
  return site;
}

// The tree is built before the clock starts. The timed span covers only creating and loading the
// site, the merge and the Save.
double StoreTree(LONG siteId, LONG count, const IFlgDataFactoryPtr& factory) {
  _RecordsetPtr tree = Tree(count);
  const auto start = std::chrono::steady_clock::now();
  IUnknownPtr site = Site(siteId, factory);
  lotrix::StoreCategories(site, tree, nullptr, 0);
  Check(IFlgItemPtr(site)->Save(), "Save");
  return Seconds(start);
}

// As in StoreTree, the input is built before timing; the timed span is site creation and the
// merge, with no Save call here.
double StoreFields(LONG siteId, const IFlgDataFactoryPtr& factory) {
  _RecordsetPtr fields, values;
  FieldsAndValues(5000, 50000, fields, values);
  const auto start = std::chrono::steady_clock::now();
  IUnknownPtr site = Site(siteId, factory);
  lotrix::StoreCategorySpecific(site, fields, values);
  return Seconds(start);
}

// Returns column 0 of the first row, meant for single-value queries such as COUNT(*).
LONG Count(const _ConnectionPtr& cn, const wchar_t* sql) {
  _RecordsetPtr rs = cn->Execute(sql, nullptr, adCmdText);
  return static_cast<LONG>(rs->Fields->Item[0L]->Value);
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::AskedForHelp(argc, argv,
                          "usage: bench_params\n  category trees of 3,000 and 30,000 categories and 5,000 form fields merged through the site object\n"))
    return 0;
  CoInitialize(nullptr);
  platform::registry::UseMemoryStore();
  // The library must be registered before Site looks up "Vantor.CoSite" by its ProgID; a failure
  // exits here.
  Check(platform::com::RegisterServerLibrary(platform::utf8::ToWide(VANTOR_LOTRIX_LIBRARY)), "register Lotrix");
  char tmpl[] = "/tmp/vx_bench_params_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  int rc = 0;
  {
    host::Host host(std::wstring(dir.begin(), dir.end()) + L"/bench.db");
    CHxInstance::SetInstance(host.Instance());
    IFlgDataFactoryPtr factory(host.Instance());
    _ConnectionPtr cn = host.Connection();
    // Each round on sites of its own; the best time of each step counts, so that a busy machine
    // shows less.
    constexpr int kRounds = 3;
    // Three site rows per round, ids 10, 20 and 30 plus the round number. Round 1 uses 11, 21 and
    // 31, so no round merges into rows an earlier round stored.
    for (int round = 0; round < kRounds; ++round)
      for (LONG site : {10 + round, 20 + round, 30 + round})
        cn->Execute(_bstr_t((L"INSERT INTO st__Site (st_Id, st_SiteId, st_SvcProvId, st_Name) VALUES (" +
                             std::to_wstring(site) + L", " + std::to_wstring(site) + L", 1, 'serwis')").c_str()),
                    nullptr, kCmdTextNoRecords);
    double small1 = 1e9, small2 = 1e9, large1 = 1e9, large2 = 1e9, fields1 = 1e9, fields2 = 1e9;
    auto best = [](double& slot, double t) { slot = t < slot ? t : slot; };
    // Each step runs twice on the same site. The first call finds every row new and the second
    // finds every row already stored. `best` keeps each step's minimum over the rounds.
    for (int round = 0; round < kRounds; ++round) {
      best(small1, StoreTree(10 + round, 3000, factory));
      best(small2, StoreTree(10 + round, 3000, factory));
      best(large1, StoreTree(20 + round, 30000, factory));
      best(large2, StoreTree(20 + round, 30000, factory));
      best(fields1, StoreFields(30 + round, factory));
      best(fields2, StoreFields(30 + round, factory));
    }
    std::printf("best of %d rounds\n", kRounds);
    std::printf("categories  3,000: first store %.3f s, store again %.3f s\n", small1, small2);
    std::printf("categories 30,000: first store %.3f s, store again %.3f s\n", large1, large2);
    std::printf("ratio 30,000 / 3,000: first store %.1f, store again %.1f\n", large1 / small1, large2 / small2);
    std::printf("5,000 form fields with 50,000 values: first store %.3f s, store again %.3f s\n", fields1, fields2);
    const LONG cats = Count(cn, L"SELECT COUNT(*) FROM st_Category");
    const LONG leaves = Count(cn, L"SELECT COUNT(*) FROM st_Category WHERE cat_Leaf = 1");
    const LONG specific = Count(cn, L"SELECT COUNT(*) FROM st_CategorySpecific");
    const LONG dict = Count(cn, L"SELECT COUNT(*) FROM st_CategorySpecificDict");
    // Per round: 3,000 + 30,000 = 33,000 categories, and 2,700 + 27,000 = 29,700 leaves, since
    // only ids up to count / 10 have children. It also expects 5,000 fields and 50,000 values. The
    // second store of each step must add no rows, or these counts would be larger.
    if (cats != kRounds * 33000 || leaves != kRounds * 29700 || specific != kRounds * 5000 || dict != kRounds * 50000) {
      std::printf("wrong result: %ld categories (%ld leaves), %ld fields, %ld values\n", static_cast<long>(cats),
                  static_cast<long>(leaves), static_cast<long>(specific), static_cast<long>(dict));
      rc = 1;
    }
    // The instance pointer is cleared while the host still exists, before the block ends and
    // destroys it.
    CHxInstance::SetInstance(nullptr);
  }
  // The directory is removed only after the host's scope has closed, so the database is no longer
  // held open.
  std::filesystem::remove_all(dir);
  CoUninitialize();
  return rc;
}
