/*
 * Keeps query rows in memory and lets a cursor browse, filter, sort, search and edit them, writing
 * changes back to the database as SQL. A RowStore, shared by a recordset and its clones, holds the
 * rows either packed (decoded on demand) or as Row objects carved from chunks, plus per-field
 * equality indexes that catch up lazily with rows queued by NoteRow and NoteValue. Each Rowset
 * owns a RowView of store indexes and a position in it; Rebuild recomputes the view when the
 * filter, filter group or sort changes, and cursor moves first end any open edit through Update.
 * Edits go through Put and PutEdited, which keep per-edit backups for CancelUpdate and, while an
 * undo log records, entries that Undo replays newest first. Update in immediate mode and
 * UpdateBatch turn pending rows into INSERT, UPDATE or DELETE statements aimed at one base table,
 * then clear their pending marks.
 */
#include "platform/ado/rowset.h"

#include <algorithm>
#include <cwctype>
#include <memory>

#include "platform/ado/ado_enums.h"
#include "platform/ado/text.h"

namespace platform::ado {

// Fills a DbError with the given HRESULT and text, fixes its source to the recordset, and throws
// it as a DbException; it never returns.
void ThrowAdo(HRESULT hr, std::wstring description) {
  DbError e;
  e.hr = hr;
  e.description = std::move(description);
  e.source = L"ADODB.Recordset";
  throw DbException(std::move(e));
}

namespace {
// A field counts as changed only when the change list reaches it, so a row whose list is empty or
// shorter (a freshly written row, say) reads as unchanged for that field.
bool Changed(const Row& row, int field) {
  auto i = static_cast<std::size_t>(field);
  return i < row.changed.size() && row.changed[i];
}

const wchar_t* kNoCurrent =
    L"Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
    L"record.";
const wchar_t* kNotUpdatable =
    L"Current Recordset does not support updating. This may be a limitation of the provider, or of the selected "
    L"locktype.";
const wchar_t* kRowNotFound =
    L"Row cannot be located for updating. Some values may have been changed since it was last read.";

// The failure of a row written back that is no longer there as it was read.
const DbError& RowNotFound() {
  // Built once and returned by reference, so its address stays valid and can be handed to
  // ExecuteNative as the error for a statement that matches no row.
  static const DbError e{DB_E_CONCURRENCYVIOLATION, kRowNotFound, 0, L"", L"ADODB.Recordset"};
  return e;
}

// Whether a result's column is the key column `key` by the collation, told at once for the usual
// names: the same, or of ASCII characters and of other lengths.
bool SameColumn(std::string_view column, std::string_view key) {
  // Identical bytes match at once without reaching the collation.
  if (column == key) return true;
  // ORs every byte together: the result stays below 0x80 only when no byte has its high bit set,
  // so an all-ASCII string passes (an empty one too).
  auto ascii = [](std::string_view s) {
    unsigned char any = 0;
    for (char c : s) any |= static_cast<unsigned char>(c);
    return any < 0x80;
  };
  // Two ASCII names of different lengths cannot be equal under case folding, so they are refused
  // without the comparison; names ending in a space are left to it. Example: "id" against "ident"
  // returns false here, while "ID" against "id" (same length) goes on to CompareNoCaseUtf8.
  if (column.size() != key.size() && !column.empty() && !key.empty() && column.back() != ' ' && key.back() != ' ' &&
      ascii(column) && ascii(key))
    return false;
  return CompareNoCaseUtf8(column, key) == 0;
}

// Appends `name` in double quotes (a quote in it doubled).
void AppendQuoted(std::string& out, const std::string& name) {
  out += '"';
  if (name.find('"') == std::string::npos) {
    out += name;
  } else {
    for (char c : name) {
      if (c == '"') out += '"';
      out += c;
    }
  }
  out += '"';
}
}  // namespace

// Every recordset starts with its own empty store; Clone later replaces it with a shared one.
Rowset::Rowset() : store_(std::make_shared<RowStore>()) {}

// Takes the driver's result by move: the packed form stays encoded and no Row object is made,
// while plain rows are moved one by one into the store.
std::shared_ptr<Rowset> Rowset::FromResult(ResultSet&& result) {
  auto rs = std::make_shared<Rowset>();
  rs->store_->fields = std::move(result.columns);
  // A packed result with no rows falls through to the plain path, which then appends nothing and
  // builds an empty view.
  if (result.isPacked && result.packed.Count() > 0) {
    std::size_t n = result.packed.Count();
    rs->store_->packed = std::move(result.packed);
    // Every row read is shown, in the order read (what Rebuild gives without filter or sort).
    rs->view_ = RowView::Identity(n);
    return rs;
  }
  for (auto& values : result.rows) rs->store_->Append().values = std::move(values);
  // Builds the view through Rebuild, which with no filter or sort is the live rows of the store.
  rs->Rebuild(false);
  return rs;
}

// Rows come from arrays that are never moved or freed while the store lives, so the Row pointers
// kept in `rows` stay valid however many rows are added.
Row* RowStore::NewRow() {
  if (chunkUsed_ == chunkSize_) {
    // 8 rows (under a kilobyte: the allocator's small blocks) until 64 rows are made, then as
    // many as are made already, up to 512 a chunk.
    const std::size_t size = chunkRows_ < 64 ? 8 : std::min<std::size_t>(chunkRows_, 512);
    chunks_.push_back(std::make_unique<Row[]>(size));
    chunkSize_ = size;
    chunkRows_ += size;
    chunkUsed_ = 0;
  }
  return &chunks_.back()[chunkUsed_++];
}

// Gives index `i` its Row on first reach; `i` must be below Size(). The pointer table is first
// grown to Size() with empty slots.
Row& RowStore::MakeAt(std::size_t i) {
  if (rows.size() < Size()) rows.resize(Size());
  Row*& slot = rows[i];
  if (!slot) {
    slot = NewRow();
    // An index inside the packed range takes its read values from the packed form; a row past it
    // starts empty.
    if (i < packed.Count()) packed.Decode(i, fields.size(), slot->values);
  }
  return *slot;
}

Row& RowStore::Append() {
  if (rows.size() < Size()) rows.resize(Size());
  // Grows the pointer table by doubling (from 8) so that adding rows one at a time stays cheap.
  if (rows.size() == rows.capacity()) rows.reserve(rows.size() < 8 ? 8 : rows.size() * 2);
  rows.push_back(NewRow());
  // Keeps the cached list of live rows in step: a new row is neither dead nor deleted. When every
  // row is live the identity view over Size() already covers it.
  if (liveValid_ && !liveAll_) live_->push_back(rows.size() - 1);  // a new row is live
  return *rows.back();
}

// Gives every index its Row through At, then drops the packed copy, so from here on each row is
// reached through `rows` and its values can be read directly (as the sort comparator in Rebuild
// does).
void RowStore::Expand() {
  const std::size_t n = Size();
  for (std::size_t i = 0; i < n; ++i) At(i);
  packed.Clear();
}

// A Row, when present, wins because it holds any edits; otherwise the packed values are decoded
// into the caller's scratch, and the returned reference holds only until that scratch is reused.
const std::vector<Value>& RowStore::ValuesAt(std::size_t i, std::vector<Value>& scratch) const {
  if (const Row* row = Find(i)) return row->values;
  packed.Decode(i, fields.size(), scratch);
  return scratch;
}

// Returns the equality index of `field`, building it on first use and otherwise folding in the
// rows queued since the last call.
EqualityIndex& RowStore::IndexOf(int field) {
  const auto f = static_cast<std::size_t>(field);
  if (indexes_.size() <= f) {
    // The tables grow to the number of fields at least, so later fields need no further resizing.
    indexes_.resize(fields.size() > f ? fields.size() : f + 1);
    indexBuilt_.resize(indexes_.size());
    pending_.resize(indexes_.size());
  }
  std::unique_ptr<EqualityIndex>& index = indexes_[f];
  std::vector<std::size_t>& pending = pending_[f];
  const std::size_t n = Size();
  // An index that has taken many entries since it was built (stale ones among them) is built anew.
  if (index && index->Entries() + pending.size() > 2 * indexBuilt_[f] + n + 4096) index.reset();
  std::vector<Value> scratch;
  if (!index) {
    index = std::make_unique<EqualityIndex>();
    index->Reserve(n);
    // Every row, packed or not, is entered with its current value of the field.
    for (std::size_t i = 0; i < n; ++i) index->Add(i, ValuesAt(i, scratch)[f]);
    indexBuilt_[f] = index->Entries();
  } else {
    index->Reserve(pending.size());
    // Queued rows at or beyond the store size are skipped; entries added for an edited row leave
    // its earlier ones in place, so callers recheck each candidate against its current values.
    for (std::size_t row : pending)
      if (row < n) index->Add(row, ValuesAt(row, scratch)[f]);
  }
  pending.clear();
  return *index;
}

// A field with no index, or beyond the table, is left as it is.
void RowStore::DropIndex(int field) {
  const auto f = static_cast<std::size_t>(field);
  if (f < indexes_.size()) {
    indexes_[f].reset();
    pending_[f].clear();
  }
}

// Reports the size only of an index already built, folding its queued rows in first; no index
// gives 0 without building one.
std::size_t RowStore::IndexEntries(int field) {
  const auto f = static_cast<std::size_t>(field);
  return f < indexes_.size() && indexes_[f] ? IndexOf(field).Entries() : 0;
}

// A row repeated back to back (several edits of one row) is queued once; a row queued again later
// is added again.
void RowStore::Pend(std::size_t f, std::size_t row) {
  std::vector<std::size_t>& pending = pending_[f];
  if (pending.empty() || pending.back() != row) pending.push_back(row);
}

// Queues the row for every index already built; fields without an index are skipped and catch up
// when first built.
void RowStore::NoteRow(std::size_t row) {
  for (std::size_t f = 0; f < indexes_.size(); ++f)
    if (indexes_[f]) Pend(f, row);
}

// Among the criteria's equality terms, picks the index naming the fewest rows and returns those
// row numbers sorted and without duplicates. Each term's index is built if it does not exist.
// Example: terms a = 1 (40 rows) and b = 2 (3 rows) yield b's 3 rows.
bool RowStore::Candidates(const Criteria& criteria, std::vector<std::size_t>& out) {
  const EqualityIndex* best = nullptr;
  const Value* bestValue = nullptr;
  std::size_t bestCount = static_cast<std::size_t>(-1);
  for (auto [field, value] : criteria.EqualityTerms()) {
    const EqualityIndex& index = IndexOf(field);
    const std::size_t n = index.CandidateCount(*value);
    // An index that cannot count rows for this value gives no candidates; if no term can, the
    // result is false and callers scan every row.
    if (n == static_cast<std::size_t>(-1)) continue;  // this index cannot tell
    if (!best || n < bestCount) {
      best = &index;
      bestValue = value;
      bestCount = n;
    }
  }
  if (!best) return false;
  out.clear();
  out.reserve(bestCount);
  best->Candidates(*bestValue, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

// Cached until marked stale; a row is hidden only when its Row exists and is dead or deleted, so
// packed rows with no Row always count as live.
RowView RowStore::LiveRows() {
  if (!liveValid_) {
    const std::size_t n = Size();
    auto hidden = [&](std::size_t i) {
      const Row* row = i < rows.size() ? rows[i] : nullptr;
      return row && (row->dead || row->status == RowStatus::Deleted);
    };
    std::size_t first = 0;
    while (first < rows.size() && first < n && !hidden(first)) ++first;
    live_.reset();
    liveAll_ = first >= rows.size() || first >= n;
    if (!liveAll_) {
      live_ = std::make_shared<RowView::List>();
      live_->reserve(n);
      // Rows before the first hidden one are known live and copied without testing. Example: five
      // rows with row 2 deleted give the list 0, 1, 3, 4.
      for (std::size_t k = 0; k < first; ++k) live_->push_back(k);
      for (std::size_t k = first + 1; k < n; ++k)
        if (!hidden(k)) live_->push_back(k);
    }
    liveValid_ = true;
  }
  // The list is shared rather than copied, so clones and unfiltered views cost no pass over the
  // rows.
  return liveAll_ ? RowView::Identity(Size()) : RowView::Shared(live_);
}

// Returns the position of store row `row` in the view, or -1: in an identity view the position is
// the index itself, an ascending list is searched by halves, any other order is scanned.
long RowView::Find(std::size_t row) const {
  if (identity_) return row < count_ ? static_cast<long>(row) : -1;
  const auto begin = list_->begin(), end = list_->begin() + static_cast<std::ptrdiff_t>(count_);
  if (ascending_) {
    auto it = std::lower_bound(begin, end, row);
    return it != end && *it == row ? static_cast<long>(it - begin) : -1;
  }
  for (auto it = begin; it != end; ++it)
    if (*it == row) return static_cast<long>(it - begin);
  return -1;
}

// Copy on write: an identity view is turned into the list 0..count-1, and a list that is shared or
// longer than this view's count is copied to exactly `count_` entries before it is handed out for
// change.
RowView::List& RowView::Mutable() {
  if (identity_) {
    auto list = std::make_shared<List>();
    list->resize(count_);
    for (std::size_t k = 0; k < count_; ++k) (*list)[k] = k;
    list_ = std::move(list);
    identity_ = false;
  } else if (list_.use_count() > 1 || list_->size() != count_) {
    list_ = std::make_shared<List>(list_->begin(), list_->begin() + static_cast<std::ptrdiff_t>(count_));
  }
  return *list_;
}

namespace {
// The original value of each field of a row added and not yet written.
const Value& NullValue() {
  // One NULL for every such request, so a reference to it stays valid.
  static const Value null = Value::Null();
  return null;
}

}  // namespace

// Made when the library loads (no recordset exists before), so that reaching it costs no check.
// Not constinit: a row's change marks are a string, which clang does not make at compile time.
const Row Rowset::kPackedStandIn{{}, {}, {}, RowStatus::Unchanged, false, true};

// Raises the error every operation that needs a current row uses when there is none.
void Rowset::NoCurrent() { ThrowAdo(adErrNoCurrentRecord, kNoCurrent); }

// The cached index is cleared first, so if decoding throws the half-filled buffer is never taken
// for that row.
void Rowset::DecodeRow(std::size_t index) const {
  decodedRow_ = static_cast<std::size_t>(-1);
  store_->packed.Decode(index, store_->fields.size(), decoded_);
  decodedRow_ = index;
}

// Builds a recordset with no rows from field definitions; each field marked optimize gets its
// (empty) index now, so rows added later are queued into it.
std::shared_ptr<Rowset> Rowset::Fabricate(std::vector<FieldDef> fields) {
  auto rs = std::make_shared<Rowset>();
  rs->store_->fields = Columns(std::move(fields));
  for (std::size_t f = 0; f < rs->store_->fields.size(); ++f)
    if (rs->store_->fields[f].optimize) rs->store_->IndexOf(static_cast<int>(f));
  rs->Rebuild(false);
  return rs;
}

// The clone shares the store, so an edit made through either is seen by both; its view is the live
// rows in store order, without this recordset's filter, sort or position.
std::shared_ptr<Rowset> Rowset::Clone(LockMode mode) const {
  auto rs = std::make_shared<Rowset>();
  rs->store_ = store_;
  rs->db = db;
  rs->lock = mode;
  rs->view_ = store_->LiveRows();  // shared: no pass over the rows
  return rs;
}

// Turning optimize on builds the index at once; turning it off drops it.
void Rowset::SetOptimize(int field, bool on) {
  MutableField(field).optimize = on;
  if (on) store_->IndexOf(field);
  else store_->DropIndex(field);
}

// Decides whether a row belongs in the view: dead rows never; the pending and affected groups show
// every row with a pending change, deleted ones included; the conflicting group shows none;
// otherwise deleted rows are hidden and the filter decides.
bool Rowset::Visible(const Row& row, std::size_t index, std::vector<Value>& scratch) const {
  if (row.dead) return false;
  switch (filterGroup_) {
    case adFilterPendingRecords:
    case adFilterAffectedRecords:
      return row.status != RowStatus::Unchanged;
    case adFilterConflictingRecords:
      return false;
    default:
      if (row.status == RowStatus::Deleted) return false;
      if (filter_.Empty()) return true;
      return filter_.Matches(row.packed ? store_->ValuesAt(index, scratch) : row.values);
  }
}

// Recomputes the view from the filter group, filter and sort, and puts the cursor on the first
// row, or with `keepCurrent` back on the row it was on if that row is still shown.
void Rowset::Rebuild(bool keepCurrent) {
  // Sorting reads values straight from each Row, so every row is made one first.
  if (!sort_.empty()) store_->Expand();
  std::size_t current = static_cast<std::size_t>(-1);
  // Remembers the store index of the current row, not its position, since positions change with
  // the new view.
  if (keepCurrent && pos_ >= 0 && static_cast<std::size_t>(pos_) < view_.size()) current = view_[static_cast<std::size_t>(pos_)];
  view_.Clear();
  const std::size_t n = store_->Size();
  std::vector<std::size_t> candidates;
  // With no filter at all the view is the live rows, shared and built without a pass when it is
  // cached.
  if (filterGroup_ == adFilterNone && filter_.Empty()) {
    view_ = store_->LiveRows();
  } else if (store_->rows.empty() && filter_.Empty()) {
    // Every row is packed and unchanged: all are shown or none.
    if (Visible(kPackedStandIn, 0, decoded_))
      for (std::size_t i = 0; i < n; ++i) view_.PushBack(i);
  } else if (filterGroup_ == adFilterNone && store_->Candidates(filter_, candidates)) {
    // Only the rows an index names are tested; candidates come sorted, so the view stays in store
    // order, and Visible rechecks each against the full filter since index entries may be stale.
    std::vector<Value> scratch;
    for (std::size_t i : candidates) {
      const Row* row = store_->Find(i);
      if (Visible(row ? *row : kPackedStandIn, i, scratch)) view_.PushBack(i);
    }
  } else {
    // No usable index: every row in the store is tested in order.
    std::vector<Value> scratch;
    for (std::size_t i = 0; i < n; ++i) {
      const Row* row = store_->Find(i);
      if (Visible(row ? *row : kPackedStandIn, i, scratch)) view_.PushBack(i);
    }
  }
  if (!sort_.empty()) {
    const auto& rows = store_->rows;
    auto& list = view_.Reorder();
    // A stable sort keeps store order among equal keys. Example: sorting on a DESC with values 3,
    // 1, 3 in rows 0, 1, 2 gives the order 0, 2, 1.
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      for (auto [field, desc] : sort_) {
        int c = CompareValues(rows[a]->values[static_cast<std::size_t>(field)],
                              rows[b]->values[static_cast<std::size_t>(field)]);
        if (c != 0) return desc ? c > 0 : c < 0;
      }
      return false;
    });
  }
  currentDeleted_ = false;
  // Without a remembered row, or when it is no longer shown, the cursor goes to the first row (on
  // an empty view, both BOF and EOF).
  pos_ = 0;
  if (current != static_cast<std::size_t>(-1)) {
    const long found = view_.Find(current);
    if (found >= 0) pos_ = found;
  }
}

// ---- position -----------------------------------------------------------------------------

bool Rowset::Bof() const { return !currentDeleted_ && (view_.empty() || pos_ < 0); }
// An empty view is at EOF (and BOF) unless the current row was just deleted; otherwise EOF is a
// position past the last row.
bool Rowset::Eof() const {
  return view_.empty() ? !currentDeleted_ : (!currentDeleted_ && pos_ >= static_cast<long>(view_.size()));
}

// Every cursor move and view change first ends a pending edit through Update; in immediate mode
// that write may throw, leaving the cursor where it was.
void Rowset::EndEditIfAny() {
  if (editMode_ != adEditNone) Update();
}

// On an empty view position 0 reads as both BOF and EOF.
void Rowset::MoveFirst() {
  EndEditIfAny();
  currentDeleted_ = false;
  pos_ = 0;
}
// An empty view would give -1; 0 is used instead so that Bof and Eof both report true.
void Rowset::MoveLast() {
  EndEditIfAny();
  currentDeleted_ = false;
  pos_ = static_cast<long>(view_.size()) - 1;
  if (view_.empty()) pos_ = 0;
}
// Moving past EOF raises no-current-record.
void Rowset::MoveNext() {
  EndEditIfAny();
  if (currentDeleted_) {  // the row after the deleted one already sits at pos_
    currentDeleted_ = false;
    return;
  }
  Check(!Eof(), adErrNoCurrentRecord, kNoCurrent);
  ++pos_;
}
// After a delete the cursor sits on the following row, so one step back reaches the row before the
// deleted one. Example: view 10, 11, 12 at position 1; deleting 11 leaves 10, 12 at position 1,
// and MovePrevious goes to 0 (row 10).
void Rowset::MovePrevious() {
  EndEditIfAny();
  if (currentDeleted_) {
    currentDeleted_ = false;
    --pos_;
    return;
  }
  Check(!Bof(), adErrNoCurrentRecord, kNoCurrent);
  --pos_;
}

// Moves `n` rows from the current row or, with `start`, from the row that bookmark names (which
// must be in the view). Past either end the cursor stops at BOF or EOF.
void Rowset::Move(LONG n, std::optional<double> start) {
  EndEditIfAny();
  long base = pos_;
  if (start) {
    SetBookmark(*start);
    base = pos_;
  } else if (n != 0) {
    // Moving backward from BOF or forward from EOF raises; a zero move never does.
    Check(!(Bof() && n < 0) && !(Eof() && n > 0), adErrNoCurrentRecord, kNoCurrent);
  }
  currentDeleted_ = false;
  long target = base + n;
  long size = static_cast<long>(view_.size());
  // Example: five rows, position 3 and n = 4 give target 7, clamped to 5 (EOF); a target of -3
  // becomes -1 (BOF).
  pos_ = target < 0 ? -1 : (target > size ? size : target);
}

// Positions are reported from 1; an empty view reports unknown rather than BOF or EOF.
LONG Rowset::AbsolutePosition() const {
  if (view_.empty()) return adPosUnknown;
  if (Bof()) return adPosBOF;
  if (Eof()) return adPosEOF;
  return static_cast<LONG>(pos_ + 1);
}

// Accepts 1 through the view's size and keeps the cursor on that row, counting from 1.
void Rowset::SetAbsolutePosition(LONG p) {
  EndEditIfAny();
  Check(p >= 1 && p <= static_cast<LONG>(view_.size()), adErrInvalidArgument,
        L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
  currentDeleted_ = false;
  pos_ = p - 1;
}

// A bookmark is the store index plus one, so it names the same row across filter and sort changes;
// store row 0 gives 1.0.
double Rowset::Bookmark() const {
  Current();  // raises when there is no current row
  return static_cast<double>(view_[static_cast<std::size_t>(pos_)] + 1);
}

// The fraction is dropped (2.7 names store row 1); values below 1, above the store size, or naming
// a row the view does not show raise invalid-argument.
void Rowset::SetBookmark(double bm) {
  EndEditIfAny();
  bool plausible = bm >= 1 && bm <= static_cast<double>(store_->Size());
  auto row = plausible ? static_cast<std::size_t>(bm) - 1 : 0;
  const long found = plausible ? view_.Find(row) : -1;
  Check(found >= 0, adErrInvalidArgument,
        L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
  currentDeleted_ = false;
  pos_ = found;
}

// Makes the current row's Row if it was packed, so it can be changed.
Row* Rowset::MutableCurrent() {
  Current();  // raises when there is no current row
  return &store_->At(view_[static_cast<std::size_t>(pos_)]);
}

// A row with no saved originals has not been changed since read, so its current values are its
// originals; a new row has none and reads NULL.
const Value& Rowset::Original(int field) const {
  const Row* r = Current();
  if (r->original.empty()) {
    // A row added and not yet written had no values before: each is NULL.
    if (r->status == RowStatus::New) return NullValue();
    return ValuesOf(*r, view_[static_cast<std::size_t>(pos_)])[static_cast<std::size_t>(field)];
  }
  return r->original[static_cast<std::size_t>(field)];
}

RowStatus Rowset::CurrentStatus() const { return Current()->status; }
LONG Rowset::EditMode() const { return editMode_; }

// Only a read-only lock refuses changes; other lock modes accept them.
void Rowset::RequireUpdatable() const { Check(lock != LockMode::ReadOnly, adErrFeatureNotAvailable, kNotUpdatable); }

// Opens an edit on the current row unless one is open, saving its change marks and status for
// CancelUpdate; per-field old values are saved as each field is first set. An add in progress
// stays an add.
Row& Rowset::CurrentForEdit() {
  RequireUpdatable();
  Row* r = MutableCurrent();
  std::size_t index = view_[static_cast<std::size_t>(pos_)];
  if (editMode_ == adEditNone) {
    editMode_ = adEditInProgress;
    editRow_ = index;
    editBackup_.clear();
    editChangedBackup_ = r->changed;
    editStatusBackup_ = r->status;
  }
  return *r;
}

// The store holds the log weakly, so a log the caller has dropped, or one no longer recording,
// gets no entries.
RowUndoLog* Rowset::Recording() const {
  std::shared_ptr<RowUndoLog> log = store_->undo.lock();
  return log && log->recording ? log.get() : nullptr;
}

namespace {
[[noreturn]] void RefuseValue(const FieldDef& f) {
  ThrowAdo(DB_E_ERRORSOCCURRED,
           L"Multiple-step operation generated errors. Check each status value. (field " + f.name + L")");
}
}  // namespace

// Sets a field of the current row, converting the value to the field's type; a value that cannot
// be converted raises a multiple-step error.
void Rowset::Put(int field, Value v) {
  // The row being added (the current row until the addition ends) outside an undo log keeps no
  // copy of the values it had: the value is converted into its place (a value that cannot be
  // converted leaves it as it was).
  if (editMode_ == adEditAdd && editRow_ < store_->rows.size() && store_->undo.expired()) [[likely]] {
    const FieldDef& f = store_->fields[static_cast<std::size_t>(field)];
    const auto k = static_cast<std::size_t>(field);
    Row& r = *store_->rows[editRow_];
    if (!CoerceToType(std::move(v), f.type, f.size, r.values[k])) RefuseValue(f);
    // A change list of the wrong length is replaced by one of all false before the field is
    // marked.
    if (r.changed.size() != r.values.size()) r.changed.assign(r.values.size(), false);
    r.changed[k] = true;
    // The field's index, if any, queues the row for its new value.
    store_->NoteValue(editRow_, field);
    return;
  }
  PutEdited(field, std::move(v));
}

// Every other edit: opens the edit, converts the value, saves what undo and cancel need, then
// stores the value and marks the field changed.
void Rowset::PutEdited(int field, Value&& v) {
  const FieldDef& f = store_->fields[static_cast<std::size_t>(field)];
  const auto k = static_cast<std::size_t>(field);
  auto refuse = [&] { RefuseValue(f); };
  Row& r = CurrentForEdit();
  const std::size_t index = view_[static_cast<std::size_t>(pos_)];
  Value conv;
  // The edit is already open here, but a refused value leaves the row's values untouched.
  if (!CoerceToType(std::move(v), f.type, f.size, conv)) refuse();
  // Only the first old value of each field is saved, so CancelUpdate brings back the value from
  // before the edit however many times it was set. Rows being added need no backup: cancelling
  // discards them.
  if (editMode_ == adEditInProgress &&
      std::none_of(editBackup_.begin(), editBackup_.end(), [&](const auto& b) { return b.first == field; }))
    editBackup_.emplace_back(field, r.values[k]);
  // The undo entry keeps the field's value, change mark and row status from before this change.
  if (RowUndoLog* log = Recording()) {
    RowUndo undo;
    undo.index = index;
    undo.field = field;
    undo.old = r.values[k];
    undo.oldChanged = Changed(r, field);
    undo.status = r.status;
    log->entries.push_back(std::move(undo));
  }
  // The first change to a row read from the database copies all its values as originals, which
  // later locate the row in the WHERE clause; rows already changed or new keep theirs.
  if (r.status == RowStatus::Unchanged) {
    r.original = r.values;
    r.status = RowStatus::Modified;
  }
  r.values[k] = std::move(conv);
  if (r.changed.size() != r.values.size()) r.changed.assign(r.values.size(), false);
  r.changed[k] = true;
  store_->NoteValue(index, field);
}

// Appends a row of NULLs, shows it at the end of the view and puts the cursor on it with the add
// open.
void Rowset::AddNew() {
  RequireUpdatable();
  EndEditIfAny();
  std::size_t n = store_->fields.size();
  Row& row = store_->Append();
  row.values.reserve(n);  // a new row: every value NULL, each made in place
  // Each value is made NULL in place, one per field.
  for (std::size_t k = 0; k < n; ++k) row.values.emplace_back().kind = VKind::Null;
  row.changed.assign(n, false);
  row.status = RowStatus::New;
  std::size_t index = store_->Size() - 1;
  // Indexes already built queue the new row.
  store_->NoteRow(index);
  // The row appears last regardless of sort order or filter until the view is rebuilt.
  view_.PushBack(index);  // a new row is shown whatever the filter says
  currentDeleted_ = false;
  pos_ = static_cast<long>(view_.size()) - 1;
  editMode_ = adEditAdd;
  editRow_ = index;
  editBackup_.clear();
}

// Closes the edit; outside immediate mode, or with no connection, the changes stay pending for
// UpdateBatch.
void Rowset::Update() {
  if (editMode_ == adEditNone) return;
  // In immediate mode the row is written now; a failure leaves the edit open for another
  // try or CancelUpdate, as ADO does.
  if (lock == LockMode::Immediate && db) WriteRowNow(editRow_);
  editMode_ = adEditNone;
  editBackup_.clear();
}

// An add is discarded: the row becomes dead and leaves the view. An edit gets back its saved
// values, change marks and status.
void Rowset::CancelUpdate() {
  if (editMode_ == adEditNone) return;
  Row& r = store_->At(editRow_);
  if (editMode_ == adEditAdd) {
    r.dead = true;
    store_->NoteHidden();
    const long found = view_.Find(editRow_);
    if (found >= 0) view_.EraseAt(static_cast<std::size_t>(found));
    // With the view empty the cursor goes to 0 (both BOF and EOF), otherwise to the last row.
    pos_ = static_cast<long>(view_.size());  // ADO leaves the cursor at the last row
    if (!view_.empty()) pos_ = static_cast<long>(view_.size()) - 1;
  } else {
    for (auto& [field, value] : editBackup_) {
      r.values[static_cast<std::size_t>(field)] = std::move(value);
      // Each restored field queues the row again for its index.
      store_->NoteValue(editRow_, field);
    }
    r.changed = editChangedBackup_;
    r.status = editStatusBackup_;
    // A row that had no pending change before the edit loses the originals the edit saved.
    if (r.status == RowStatus::Unchanged) r.original.clear();
  }
  editMode_ = adEditNone;
  editBackup_.clear();
}

// Lists the store rows an operation covers: the current row, the rows of the view, or every row in
// the store (hidden ones included). With `everyRow` packed rows are made Rows; without it only
// rows already made are listed, since a packed row has nothing pending.
std::vector<std::size_t> Rowset::Affected(LONG affect, bool everyRow) {
  std::vector<std::size_t> out;
  if (affect == adAffectCurrent) {
    MutableCurrent();
    out.push_back(view_[static_cast<std::size_t>(pos_)]);
  } else if (affect == adAffectGroup) {
    for (std::size_t k = 0; k < view_.size(); ++k) {
      const std::size_t i = view_[k];
      if (everyRow) store_->At(i);
      if (store_->Find(i)) out.push_back(i);
    }
  } else {
    if (everyRow) store_->Expand();
    for (std::size_t i = 0; i < store_->rows.size(); ++i)
      if (store_->rows[i]) out.push_back(i);
  }
  return out;
}

// Marks the covered rows deleted (rows being added simply disappear), writes each at once in
// immediate mode, and drops them from the view.
void Rowset::Delete(LONG affect) {
  RequireUpdatable();
  // Deleting the row being added just cancels the add.
  if (editMode_ == adEditAdd && affect == adAffectCurrent) {
    CancelUpdate();
    return;
  }
  if (editMode_ != adEditNone) CancelUpdate();
  for (std::size_t i : Affected(affect, true)) {
    Row* r = store_->rows[i];
    // Rows already gone are skipped, so deleting twice changes nothing.
    if (r->dead || r->status == RowStatus::Deleted) continue;
    // The store's cached live rows no longer hold once a row is hidden.
    store_->NoteHidden();
    if (RowUndoLog* log = Recording()) {
      RowUndo undo;
      undo.index = i;
      undo.marks = true;
      undo.status = r->status;
      undo.dead = r->dead;
      undo.original = r->original;
      undo.changed = r->changed;
      log->entries.push_back(std::move(undo));
    }
    // A new row was never written, so it just disappears and no DELETE is ever built for it.
    if (r->status == RowStatus::New) {
      r->dead = true;
    } else {
      // An unchanged row saves its values as originals, so the DELETE can locate it by what was
      // read.
      if (r->status == RowStatus::Unchanged) r->original = r->values;
      r->status = RowStatus::Deleted;
      if (lock == LockMode::Immediate && db) WriteRowNow(i);
    }
  }
  // The deleted rows leave the view; the cursor stays where the current row was, so that
  // MoveNext reaches the row after it.
  std::size_t current = (pos_ >= 0 && static_cast<std::size_t>(pos_) < view_.size()) ? view_[static_cast<std::size_t>(pos_)] : 0;
  // Rebuilds the view without the gone rows and keeps the cursor on the same slot: it counts the
  // kept rows before the old position. Example: view 10, 11, 12 at position 1; deleting 11 gives
  // view 10, 12 at position 1 (row 12) with the current row flagged deleted.
  bool currentGone = false;
  RowView kept;
  long newPos = 0;
  for (std::size_t k = 0; k < view_.size(); ++k) {
    const Row* found = store_->Find(view_[k]);
    const Row& r = found ? *found : kPackedStandIn;
    // Under the pending or affected group a deleted row stays shown, since it still has a pending
    // change.
    bool gone = r.dead || (r.status == RowStatus::Deleted && filterGroup_ == adFilterNone);
    if (static_cast<long>(k) < pos_ && !gone) ++newPos;
    if (view_[k] == current && static_cast<long>(k) == pos_) currentGone = gone;
    if (!gone) kept.PushBack(view_[k]);
  }
  view_ = std::move(kept);
  pos_ = newPos;
  currentDeleted_ = currentGone;
}

// ---- writing back -------------------------------------------------------------------------

// Where a batch goes: the base table, its fields and the fields that locate a row.
struct Rowset::WriteTarget {
  // The base table's name, taken from the first field that names one.
  std::string table;
  // The fields of that table that have a column, the ones an INSERT or UPDATE may set.
  std::vector<int> own;
  // The fields the WHERE clause compares, the primary key when every key column is present, else
  // all of the table's own fields.
  std::vector<int> whereFields;
};

// Works out where writes go; fields from any other table in the result are never written.
Rowset::WriteTarget Rowset::Target() const {
  WriteTarget t;
  const auto& fields = store_->fields;
  for (const auto& f : fields)
    if (!f.Table().empty()) {
      t.table = f.Table();
      break;
    }
  // A fabricated recordset's fields name no table, so WriteRowSql does nothing and changes stay
  // local.
  if (t.table.empty()) return t;  // fabricated rows have nowhere to go: changes are kept locally
  if (!db)
    ThrowAdo(adErrInvalidConnection, L"The connection cannot be used to perform this operation. It is either closed "
                                     L"or invalid in this context.");
  t.own.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].Table() == t.table && !fields[i].Column().empty()) t.own.push_back(static_cast<int>(i));
  const std::vector<std::string> key = db->PrimaryKey(t.table);
  std::vector<int> keyFields;
  for (const auto& keyCol : key)
    for (int i : t.own)
      if (SameColumn(fields[static_cast<std::size_t>(i)].Column(), keyCol)) keyFields.push_back(i);
  // Example: key (id) with fields id and name locates rows by id alone; a key column missing from
  // the result falls back to matching id and name both.
  const bool fullKey = !keyFields.empty() && keyFields.size() == key.size();
  t.whereFields = fullKey ? keyFields : t.own;
  return t;
}

// Turns one pending row into a single INSERT, UPDATE or DELETE; unchanged rows, dead rows and rows
// with no target are skipped. Numbers the database gives new rows are stored in the row, with undo
// entries appended to `assigned`.
void Rowset::WriteRowSql(const WriteTarget& target, std::size_t index, Row& row, std::vector<RowUndo>& assigned) {
  if (row.status == RowStatus::Unchanged || row.dead || target.table.empty()) return;
  const auto& fields = store_->fields;
  const std::string& table = target.table;
  // With no saved originals the current values stand in, as the row has not been changed since
  // read.
  auto originalOf = [&](int i) -> const Value& {
    return row.original.empty() ? row.values[static_cast<std::size_t>(i)] : row.original[static_cast<std::size_t>(i)];
  };
  auto where = [&](std::string& sql, std::vector<Value>& params) {
    sql += " WHERE ";
    bool first = true;
    for (int i : target.whereFields) {
      const FieldDef& f = fields[static_cast<std::size_t>(i)];
      if (!first) sql += " AND ";
      first = false;
      // A "1" keeps the AND chain well formed; example: fields id, photo give WHERE "id" = ? AND
      // 1.
      if (KindOfType(f.type) == VKind::Bytes || IsLongType(f.type)) {
        sql += "1";  // long values take no part in locating the row
        continue;
      }
      // A NULL is located by IS NULL, any other value by `=` (which every engine can look up by
      // an index).
      const Value& original = originalOf(i);
      AppendQuoted(sql, f.Column());
      // SQL's `= NULL` never matches, so an empty or NULL original is written as IS NULL and takes
      // no parameter.
      if (original.IsNull() || original.IsEmpty()) {
        sql += " IS NULL";
      } else {
        sql += " = ?";
        params.push_back(original);
      }
    }
  };
  std::vector<Value> params;
  params.reserve(target.own.size());
  std::string sql;
  sql.reserve(64 + 24 * target.own.size());
  if (row.status == RowStatus::New) {
    sql = "INSERT INTO ";
    AppendQuoted(sql, table);
    sql += " (";
    for (int i : target.own) {
      const FieldDef& f = fields[static_cast<std::size_t>(i)];
      const Value& v = row.values[static_cast<std::size_t>(i)];
      // Columns left NULL and never set are omitted so the table's defaults apply; a NULL
      // auto-numbered column is omitted so the database numbers it.
      if (!Changed(row, i) && (v.IsNull() || v.IsEmpty())) continue;
      if (f.autoIncrement && (v.IsNull() || v.IsEmpty())) continue;
      if (!params.empty()) sql += ", ";
      AppendQuoted(sql, f.Column());
      params.push_back(v);
    }
    if (params.empty()) {
      // With no column to set, the open parenthesis is removed: INSERT INTO "t" ( becomes INSERT
      // INTO "t" DEFAULT VALUES.
      sql.resize(sql.size() - 2);  // the " ("
      sql += " DEFAULT VALUES";
    } else {
      sql += ") VALUES (?";
      for (std::size_t k = 1; k < params.size(); ++k) sql += ", ?";
      sql += ')';
    }
    db->ExecuteNative(sql, params);
    // The key the database gave the row, asked for only when a numbered column was left to it.
    std::int64_t id = 0;
    bool asked = false;
    for (int i : target.own) {
      const FieldDef& f = fields[static_cast<std::size_t>(i)];
      Value& v = row.values[static_cast<std::size_t>(i)];
      if (f.autoIncrement && (v.IsNull() || v.IsEmpty())) {
        if (!asked) id = db->LastInsertRowId();
        asked = true;
        // Records the NULL the field held so UpdateBatch can put it back if a later statement
        // fails.
        RowUndo undo;
        undo.index = index;
        undo.field = i;
        undo.old = v;
        undo.oldChanged = Changed(row, i);
        undo.status = row.status;
        assigned.push_back(std::move(undo));
        CoerceToType(Value::Int(VKind::I8, id), f.type, f.size, v);
        store_->NoteValue(index, i);
      }
    }
  } else if (row.status == RowStatus::Modified) {
    sql = "UPDATE ";
    AppendQuoted(sql, table);
    sql += " SET ";
    for (int i : target.own) {
      if (!Changed(row, i)) continue;
      if (!params.empty()) sql += ", ";
      AppendQuoted(sql, fields[static_cast<std::size_t>(i)].Column());
      sql += " = ?";
      params.push_back(row.values[static_cast<std::size_t>(i)]);
    }
    if (!params.empty()) {
      where(sql, params);
      // No row matching the originals means it changed or vanished since read: the concurrency
      // error is raised and the row stays pending.
      if (db->ExecuteNative(sql, params, StatementOrigin::RowsetChange, &RowNotFound()) == 0) throw DbException(RowNotFound());
    }
  } else if (row.status == RowStatus::Deleted) {
    sql = "DELETE FROM ";
    AppendQuoted(sql, table);
    where(sql, params);
    // A deleted row is located the same way; finding nothing raises the same error.
    if (db->ExecuteNative(sql, params, StatementOrigin::RowsetChange, &RowNotFound()) == 0) throw DbException(RowNotFound());
  }
}

// Clears a written row's pending state; a written delete leaves the row dead. Under an undo log
// the status, originals and change list are moved into an entry first, so Undo can make the row
// pending again.
void Rowset::MarkWritten(std::size_t index, Row& row) {
  if (row.status == RowStatus::Unchanged || row.dead) return;
  if (RowUndoLog* log = Recording()) {
    RowUndo undo;
    undo.index = index;
    undo.marks = true;
    undo.status = row.status;
    undo.dead = row.dead;
    undo.original = std::move(row.original);
    undo.changed = std::move(row.changed);  // an empty list reads as nothing changed
    log->entries.push_back(std::move(undo));
  }
  if (row.status == RowStatus::Deleted) row.dead = true;
  row.status = RowStatus::Unchanged;
  row.original.clear();
  std::fill(row.changed.begin(), row.changed.end(), false);
}

// Writes one row outside any transaction; if the statement throws, the row keeps its pending state
// and nothing is logged.
void Rowset::WriteRowNow(std::size_t index) {
  Row& row = store_->At(index);
  std::vector<RowUndo> assigned;
  WriteRowSql(Target(), index, row, assigned);
  if (RowUndoLog* log = Recording())
    for (RowUndo& undo : assigned) log->entries.push_back(std::move(undo));
  MarkWritten(index, row);
}

// Writes every pending row the affect value covers (0 meaning all), then marks them written.
void Rowset::UpdateBatch(LONG affect) {
  RequireUpdatable();
  EndEditIfAny();
  std::vector<std::size_t> pending;
  // Dead rows and rows with no pending change are not written.
  for (std::size_t i : Affected(affect == 0 ? adAffectAll : affect, false)) {
    const Row& r = *store_->rows[i];
    if (!r.dead && r.status != RowStatus::Unchanged) pending.push_back(i);
  }
  if (pending.empty()) return;
  // One transaction for the batch: either every change is written or none is, and the rows
  // keep their pending state for another try. The rows are marked written only at the end. A
  // single row is one statement, which either engine writes whole or not at all.
  const WriteTarget target = Target();
  std::vector<RowUndo> assigned;  // numbers the database gave new rows
  bool transaction = false;
  try {
    // A transaction is opened only when more than one row goes to a real table.
    if (db && !target.table.empty() && pending.size() > 1) {
      db->Begin();
      transaction = true;
    }
    for (std::size_t i : pending) WriteRowSql(target, i, *store_->rows[i], assigned);
    if (transaction) db->Commit();
  } catch (...) {
    if (transaction) {
      try {
        db->Rollback();
      } catch (...) {
      }
    }
    // Numbers given to new rows are taken back, newest first, so each field ends with the NULL it
    // held before the batch.
    for (auto it = assigned.rbegin(); it != assigned.rend(); ++it) {
      store_->rows[it->index]->values[static_cast<std::size_t>(it->field)] = std::move(it->old);
      store_->NoteValue(it->index, it->field);
    }
    throw;
  }
  if (RowUndoLog* log = Recording())
    for (RowUndo& undo : assigned) log->entries.push_back(std::move(undo));
  for (std::size_t i : pending) MarkWritten(i, *store_->rows[i]);
  // The pending and affected groups depend on row status, so their view is rebuilt; the plain view
  // already reflects the writes.
  if (filterGroup_ != adFilterNone) Rebuild(true);
}

// Drops pending changes: new rows disappear, changed and deleted rows get back their saved
// originals and become unchanged. The view is then rebuilt with the cursor on the first row.
void Rowset::CancelBatch(LONG affect) {
  if (editMode_ != adEditNone) CancelUpdate();
  for (std::size_t i : Affected(affect == 0 ? adAffectAll : affect, false)) {
    Row* r = store_->rows[i];
    if (r->dead) continue;
    if (r->status == RowStatus::New) {
      r->dead = true;
    } else if (r->status != RowStatus::Unchanged) {
      r->values = r->original;
      r->original.clear();
      r->status = RowStatus::Unchanged;
      std::fill(r->changed.begin(), r->changed.end(), false);
      // Values went back, so indexes queue the row again.
      store_->NoteRow(i);
    }
    store_->NoteHidden();
  }
  Rebuild(false);
}

// ---- undoing a write ----------------------------------------------------------------------

std::shared_ptr<RowUndoLog> Rowset::BeginUndo() {
  // Starts a log recording every later change to the store, including those made through clones
  // that share it; the caller owns the log, and the store keeps only a weak reference.
  EndEditIfAny();
  auto log = std::make_shared<RowUndoLog>();
  log->store = store_;
  // Rows at or past this count were added after the log began; Undo discards them.
  log->rowCount = store_->Size();
  std::size_t pending = 0;
  for (const auto& row : store_->rows)
    if (row && !row->dead && row->status != RowStatus::Unchanged) ++pending;
  log->entries.reserve(2 * pending);  // the marks of each pending row, and about as many edits
  store_->undo = log;
  return log;
}

// Replays the log newest first, so each field and row ends as it was when the log began, then
// discards rows added since and rebuilds the view keeping the cursor's row where possible.
void Rowset::Undo(RowUndoLog& log) {
  // A log taken on another store is refused before anything changes.
  if (log.store.lock() != store_) ThrowAdo(adErrInvalidArgument, L"The undo log belongs to another recordset.");
  // Recording stops first so the restores below, including a cancelled edit, add no entries.
  log.recording = false;
  if (editMode_ != adEditNone) CancelUpdate();
  for (auto it = log.entries.rbegin(); it != log.entries.rend(); ++it) {
    // Entries for rows past the store's end are skipped.
    if (it->index >= store_->Size()) continue;
    Row& row = store_->At(it->index);
    if (it->marks) {
      row.status = it->status;
      row.dead = it->dead;
      row.original = std::move(it->original);
      row.changed = std::move(it->changed);
    } else {
      const auto k = static_cast<std::size_t>(it->field);
      if (k < row.values.size()) {
        row.values[k] = std::move(it->old);
        store_->NoteValue(it->index, it->field);
      }
      if (k < row.changed.size()) row.changed[k] = it->oldChanged;
      // The row was unchanged before that edit, so it loses its pending status and originals.
      if (it->status == RowStatus::Unchanged) {
        row.status = RowStatus::Unchanged;
        row.original.clear();
      }
    }
  }
  log.entries.clear();
  for (std::size_t i = log.rowCount; i < store_->rows.size(); ++i)
    if (store_->rows[i]) store_->rows[i]->dead = true;
  store_->NoteHidden();
  // The decoded row cache may hold values from before the restores.
  decodedRow_ = static_cast<std::size_t>(-1);
  Rebuild(true);
}

// ---- filter, sort, find -------------------------------------------------------------------

void Rowset::SetFilter(std::wstring_view criteria) {
  // Replaces the filter with parsed criteria and clears any filter group; the text is parsed
  // before anything changes, so bad criteria leave the old filter in place.
  EndEditIfAny();
  Criteria c = Criteria::Parse(criteria, *store_);
  filter_ = std::move(c);
  filterText_.assign(criteria);
  filterGroup_ = adFilterNone;
  Rebuild(false);
}

// Only the listed groups are accepted; the fetched-records group is treated as no group, and any
// criteria filter is cleared.
void Rowset::SetFilterGroup(LONG group) {
  EndEditIfAny();
  Check(group == adFilterNone || group == adFilterPendingRecords || group == adFilterAffectedRecords ||
            group == adFilterFetchedRecords || group == adFilterConflictingRecords,
        adErrInvalidArgument, L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with "
                              L"one another.");
  filter_ = Criteria();
  filterText_.clear();
  filterGroup_ = group == adFilterFetchedRecords ? adFilterNone : group;
  Rebuild(false);
}

// Reads a list of field names, each optionally in brackets and followed by ASC or DESC, separated
// by commas. Example: "[Last Name] DESC, id" gives Last Name descending then id ascending; empty
// text clears the sort. A bad name or word raises before the old sort is replaced.
void Rowset::SetSort(std::wstring_view text) {
  EndEditIfAny();
  std::vector<std::pair<int, bool>> spec;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  };
  while (true) {
    skip();
    if (i >= text.size()) break;
    std::wstring name;
    if (text[i] == L'[') {
      std::size_t e = text.find(L']', i);
      // A bracket with no closing one is refused.
      if (e == std::wstring_view::npos) ThrowAdo(adErrInvalidArgument, L"Bad sort text.");
      name.assign(text.substr(i + 1, e - i - 1));
      i = e + 1;
    } else {
      while (i < text.size() && text[i] != L',' && !std::iswspace(static_cast<wint_t>(text[i]))) name.push_back(text[i++]);
    }
    int field = store_->FieldIndex(name);
    if (field < 0)
      ThrowAdo(adErrItemNotFound, L"Item cannot be found in the collection corresponding to the requested name or "
                                  L"ordinal (" + name + L").");
    skip();
    bool desc = false;
    std::wstring word;
    while (i < text.size() && text[i] != L',' && !std::iswspace(static_cast<wint_t>(text[i]))) word.push_back(text[i++]);
    // The order word is compared without case; an empty word means ascending.
    word = ToUpper(word);
    if (word == L"DESC") desc = true;
    else if (!word.empty() && word != L"ASC") ThrowAdo(adErrInvalidArgument, L"Bad sort order " + word + L".");
    spec.emplace_back(field, desc);
    skip();
    // After a name and its order only a comma or the end may follow; a trailing comma ends the
    // list.
    if (i < text.size()) {
      if (text[i] != L',') ThrowAdo(adErrInvalidArgument, L"Bad sort text.");
      ++i;
    }
  }
  sort_ = std::move(spec);
  sortText_.assign(text);
  Rebuild(false);
}

// Moves to the first row from the start that matches the criteria, searching forward or backward
// after skipping `skip` rows; with no match the cursor is left at EOF going forward or BOF going
// backward.
void Rowset::Find(std::wstring_view criteria, LONG skip, LONG direction, std::optional<double> start) {
  EndEditIfAny();
  Criteria c = Criteria::Parse(criteria, *store_);
  std::vector<Value> scratch;
  long p = pos_;
  long size = static_cast<long>(view_.size());
  if (start) {
    SetBookmark(*start);
    p = pos_;
  } else if (direction == adSearchBackward) {
    // A backward search from EOF starts at the last row; a forward search from BOF starts at the
    // first.
    if (p >= size) p = size - 1;
  } else if (p < 0) {
    p = 0;
  }
  currentDeleted_ = false;
  long step = direction == adSearchBackward ? -1 : 1;
  std::vector<std::size_t> candidates;
  // The index path needs a view in ascending store order, so candidate order matches view order.
  if (view_.Ascending() && store_->Candidates(c, candidates)) {
    // The rows an index names, from the start row on: their positions follow store order.
    p += step * skip;
    if (p >= 0 && p < size) {
      const std::size_t from = view_[static_cast<std::size_t>(p)];
      // A candidate must still be in the view and match the full criteria, since index entries may
      // be stale.
      auto test = [&](std::size_t row) {
        const long k = view_.Find(row);
        if (k < 0 || !c.Matches(store_->ValuesAt(row, scratch))) return false;
        pos_ = k;
        return true;
      };
      if (step > 0) {
        // The start row itself is tried first: lower_bound includes it going forward, and
        // upper_bound then a step back includes it going backward.
        for (auto it = std::lower_bound(candidates.begin(), candidates.end(), from); it != candidates.end(); ++it)
          if (test(*it)) return;
      } else {
        for (auto it = std::upper_bound(candidates.begin(), candidates.end(), from); it != candidates.begin();)
          if (test(*--it)) return;
      }
    }
    pos_ = step > 0 ? size : -1;
    return;
  }
  // Without an index each row in the view is tested in turn; a skip that moves past either end
  // finds nothing.
  for (p += step * skip; p >= 0 && p < size; p += step) {
    if (c.Matches(store_->ValuesAt(view_[static_cast<std::size_t>(p)], scratch))) {
      pos_ = p;
      return;
    }
  }
  pos_ = step > 0 ? size : -1;
}

}  // namespace platform::ado
