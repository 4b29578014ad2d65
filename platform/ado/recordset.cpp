// Recordset: the rows of a query or a fabricated set, with a client cursor, edits and filters.
#include <optional>

#include "platform/ado/objects_internal.h"
#include "platform/com/boundary.h"
#include "platform/com/object.h"

namespace platform::ado {

// Releases the reference the cache holds on each Field object it made; a caller still holding a
// Field keeps that object alive.
RecordsetCore::~RecordsetCore() {
  for (auto* f : fieldObjects_)
    if (f) f->Release();
}

// While a rowset is open the field definitions are its own; otherwise they are the pending list
// that AppendPending and DeletePending edit.
const std::vector<FieldDef>& RecordsetCore::Defs() const { return rowset ? rowset->Fields() : pending; }

const FieldDef& RecordsetCore::Def(int i) const {
  const auto& d = Defs();
  // An index outside the current definitions throws, so the methods below call Def as their bounds
  // check before indexing.
  if (i < 0 || static_cast<std::size_t>(i) >= d.size())
    ThrowAdo(adErrItemNotFound, L"Item cannot be found in the collection corresponding to the requested name or ordinal.");
  return d[static_cast<std::size_t>(i)];
}

FieldDef& RecordsetCore::MutableDef(int i) {
  // Called only for its range check; its result is not used.
  Def(i);
  return rowset ? rowset->MutableField(i) : pending[static_cast<std::size_t>(i)];
}

FieldDef& RecordsetCore::PendingDef(int i) {
  // Pending definitions can be changed only while closed; once open, the rowset owns the fields.
  if (rowset) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
  Def(i);
  return pending[static_cast<std::size_t>(i)];
}

int RecordsetCore::FieldIndex(std::wstring_view name) const {
  if (rowset) return rowset->FieldIndex(name);
  for (std::size_t i = 0; i < pending.size(); ++i)  // names of other lengths are told at once
    if (pending[i].name.size() == name.size() && SameNameNoCase(pending[i].name, name)) return static_cast<int>(i);
  return -1;
}

void RecordsetCore::AppendPending(FieldDef f) {
  if (pending.empty()) pending.reserve(8);  // room for the usual few without moving them
  pending.push_back(std::move(f));
  // Adding a definition can shift what each index names, so the cached Field objects, each made
  // for an index, are dropped and FieldObject makes them anew.
  ResetFieldObjects();
}

void RecordsetCore::DeletePending(std::size_t i) {
  pending.erase(pending.begin() + static_cast<long>(i));
  // Deleting shifts the indexes after `i`, so the cached Field objects are dropped as for an
  // append.
  ResetFieldObjects();
}

void RecordsetCore::ResetFieldObjects() {
  for (auto* f : fieldObjects_)
    if (f) f->Release();
  fieldObjects_.clear();
}

::Field* RecordsetCore::FieldObject(int i) {
  // The cache is emptied and resized only when the number of definitions differs from its size; a
  // change of fields with the same count keeps the old objects, which is why Attach and the
  // pending edits reset the cache themselves.
  if (fieldObjects_.size() != Defs().size()) {
    ResetFieldObjects();
    fieldObjects_.assign(Defs().size(), nullptr);
  }
  ::Field*& f = fieldObjects_[static_cast<std::size_t>(i)];
  // A Field object is made on its first request and kept; the AddRef gives the caller its own
  // reference beside the cache's.
  if (!f) f = NewField(shared_from_this(), i);
  f->AddRef();
  return f;
}

// Field objects hold the core; the core holds them: the cycle is broken when the recordset
// closes or goes away.
void RecordsetCore::Shutdown() {
  // The Field objects are released before the rowset is dropped, then the connection is let go.
  ResetFieldObjects();
  SetRowset(nullptr);
  conn = nullptr;
}

// ---- Recordset ----------------------------------------------------------------------------

RecordsetImpl::RecordsetImpl() : core_(std::make_shared<RecordsetCore>()) {}
// The Fields collection is released first; Shutdown then breaks the cycle between the core and its
// Field objects, so the core goes once the last outside reference to it goes.
RecordsetImpl::~RecordsetImpl() {
  if (fields_) fields_->Release();
  core_->Shutdown();
}

// The cached Field objects belong to the old rowset's fields, so they are dropped first; the lock
// mode and database are set on the rowset before the core takes it.
void RecordsetImpl::Attach(std::shared_ptr<Rowset> rs, ConnectionImpl* conn, std::wstring source, LockMode mode) {
  core_->ResetFieldObjects();
  rs->lock = mode;
  rs->db = conn ? conn->Db() : nullptr;
  core_->SetRowset(std::move(rs));
  core_->conn = conn ? conn->Interface() : nullptr;
  source_ = std::move(source);
  // Only a read-only mode changes LockType; any other lock type stays as the caller set it, and
  // the cursor is always reported static.
  if (mode == LockMode::ReadOnly) lockType_ = adLockReadOnly;
  cursorType_ = adOpenStatic;
}

namespace {
// Optimistic and pessimistic locks both map to Immediate and batch optimistic to Batch; an
// unspecified or unknown lock gives a fabricated recordset Batch and a queried one ReadOnly.
LockMode ModeOf(LockTypeEnum lock, bool fabricated) {
  switch (lock) {
    case adLockOptimistic:
    case adLockPessimistic: return LockMode::Immediate;
    case adLockBatchOptimistic: return LockMode::Batch;
    case adLockReadOnly: return LockMode::ReadOnly;
    default: return fabricated ? LockMode::Batch : LockMode::ReadOnly;
  }
}
const wchar_t* kBadArgument = L"Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.";
}  // namespace

namespace {
// The Start argument of Move, Find and GetRows: a BookmarkEnum (an integer) positions the
// recordset; a bookmark (a double, as Bookmark gives) is returned for the caller to use.
std::optional<double> ApplyStart(Rowset& rs, const VARIANT& start) {
  // A missing Start leaves the position as it is and gives no bookmark.
  if (IsMissing(start)) return std::nullopt;
  Cell b = FromVariant(start);
  if (!b.IsNumeric()) ThrowAdo(adErrInvalidArgument, kBadArgument);
  // Only an integer is compared with the BookmarkEnum values; an integer that is none of the
  // three, or a double such as Bookmark gives, is returned as a bookmark.
  if (b.IsInteger()) {
    if (b.i == adBookmarkCurrent) return std::nullopt;
    if (b.i == adBookmarkFirst) {
      rs.MoveFirst();
      return std::nullopt;
    }
    if (b.i == adBookmarkLast) {
      rs.MoveLast();
      return std::nullopt;
    }
  }
  return b.AsDouble();
}
}  // namespace

// Each call returns a new, empty collection over a bag without onPut, so a value put into it is
// not kept by the recordset.
STDMETHODIMP RecordsetImpl::get_Properties(::Properties** out) {
  if (!out) return E_POINTER;
  *out = NewProperties(std::make_shared<PropertyBag>());
  return S_OK;
}
STDMETHODIMP RecordsetImpl::get_AbsolutePosition(LONG* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = core_->Open().AbsolutePosition();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::put_AbsolutePosition(LONG p) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    core_->Open().SetAbsolutePosition(p);
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::putref_ActiveConnection(IDispatch* c) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    SetConnection(c ? ConnectionImpl::From(c) : nullptr, c != nullptr);
    return S_OK;
  });
}
// `wanted` says the caller passed an object: if no ConnectionImpl is found behind it, the call
// fails instead of clearing the connection; passing nothing clears it. The open rowset's database
// follows the connection, so its later writes go to the new one.
void RecordsetImpl::SetConnection(ConnectionImpl* conn, bool wanted) {
  if (wanted && !conn) ThrowAdo(adErrInvalidConnection, L"The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
  core_->conn = conn ? conn->Interface() : nullptr;
  if (core_->rowset) core_->rowset->db = conn ? conn->Db() : nullptr;
}
STDMETHODIMP RecordsetImpl::put_ActiveConnection(VARIANT v) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
      IUnknown* u = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
      SetConnection(u ? ConnectionImpl::From(u) : nullptr, u != nullptr);
    } else if (v.vt == VT_BSTR) {
      // A connection string opens a new connection; `owned` holds the creation reference and
      // releases it at the end of this scope, while core_->conn takes its own reference through
      // SetConnection, so the connection lives on with the recordset.
      auto* c = new ConnectionImpl();
      _ConnectionPtr owned(c->Interface(), false);
      c->OpenString(BstrText(v.bstrVal));
      SetConnection(c, true);
    } else {
      // Any other kind of value, such as Empty, clears the connection.
      SetConnection(nullptr, false);
    }
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_ActiveConnection(VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  out->vt = VT_DISPATCH;
  // Always VT_DISPATCH, with a null pointer when there is no connection; a connection is returned
  // with a reference added for the caller.
  out->pdispVal = core_->conn.GetInterfacePtr();
  if (out->pdispVal) out->pdispVal->AddRef();
  return S_OK;
}
STDMETHODIMP RecordsetImpl::get_BOF(VARIANT_BOOL* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = core_->Open().Bof() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_Bookmark(VARIANT* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    Rowset& rs = core_->Open();
    // A bookmark needs a current row: at BOF or EOF there is none to give.
    if (rs.Bof() || rs.Eof()) ThrowAdo(adErrNoCurrentRecord, L"Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
    VariantInit(out);
    // Bookmarks are doubles; put_Bookmark and the Start arguments take them back in the same form.
    out->vt = VT_R8;
    out->dblVal = rs.Bookmark();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::put_Bookmark(VARIANT v) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    Cell b = FromVariant(v);
    if (!b.IsNumeric()) ThrowAdo(adErrInvalidArgument, kBadArgument);
    core_->Open().SetBookmark(b.AsDouble());
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_CacheSize(LONG* out) { return PutOut(out, cacheSize_); }
STDMETHODIMP RecordsetImpl::put_CacheSize(LONG n) {
  // The cache size is only stored and returned; a value below 1 is refused, its error reported
  // here without AdoBoundary.
  if (n < 1) return platform::com::ReportError(adErrInvalidArgument, kBadArgument, L"ADODB.Recordset", __uuidof(::_Recordset));
  cacheSize_ = n;
  return S_OK;
}
STDMETHODIMP RecordsetImpl::get_CursorType(CursorTypeEnum* out) { return PutOut(out, cursorType_); }
STDMETHODIMP RecordsetImpl::put_CursorType(CursorTypeEnum t) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    // The cursor type can change only while closed; Open and Attach set it themselves.
    if (core_->IsOpen()) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
    cursorType_ = t;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_adoEOF(VARIANT_BOOL* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = core_->Open().Eof() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_Fields(::Fields** out) {
  if (!out) return E_POINTER;
  // One collection over the core, whatever the recordset holds meanwhile.
  if (!fields_) fields_ = NewFields(core_);
  // The collection is made once and reused, and it follows whatever rowset or pending list the
  // core holds; the caller gets its own reference and this object's reference is released in the
  // destructor.
  fields_->AddRef();
  *out = fields_;
  return S_OK;
}
STDMETHODIMP RecordsetImpl::get_LockType(LockTypeEnum* out) { return PutOut(out, lockType_); }
STDMETHODIMP RecordsetImpl::put_LockType(LockTypeEnum t) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (core_->IsOpen()) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
    lockType_ = t;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_MaxRecords(ADO_LONGPTR* out) { return PutOut(out, maxRecords_); }
STDMETHODIMP RecordsetImpl::put_MaxRecords(ADO_LONGPTR n) {
  // MaxRecords is only stored here; Open applies it, when above zero, by truncating the rows it
  // read.
  maxRecords_ = n;
  return S_OK;
}
STDMETHODIMP RecordsetImpl::get_RecordCount(ADO_LONGPTR* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = core_->Open().RecordCount();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::putref_Source(IDispatch* cmd) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (core_->IsOpen()) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
    // Open runs this command when it is given no source of its own.
    sourceCommand_ = cmd;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::put_Source(BSTR s) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (core_->IsOpen()) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
    source_ = BstrText(s);
    // A text source replaces any command set before.
    sourceCommand_ = nullptr;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_Source(VARIANT* out) {
  if (!out) return E_POINTER;
  *out = _variant_t(source_.c_str()).Detach();
  return S_OK;
}

namespace {
// A field given by name or by a number (an index); -1 when neither names a field.
int FieldOf(const Rowset& rs, const Cell& v) {
  // A text is looked up as a name; a number is truncated to an index, so with three fields 2.7
  // gives 2, while a negative number or one at or past the count gives -1, as does any other kind.
  if (v.kind == VKind::Text) return rs.FieldIndex(v.s);
  if (!v.IsNumeric()) return -1;
  double d = v.AsDouble();
  return d >= 0 && d < static_cast<double>(rs.Fields().size()) ? static_cast<int>(d) : -1;
}
}  // namespace

// Puts values into the current row: either two arrays paired by position, which need the same
// length but not the same lower bound, or one field with one value.
void RecordsetImpl::PutList(const VARIANT& fields, const VARIANT& values) {
  Rowset& rs = core_->Open();
  auto fieldIndex = [&](const VARIANT& f) {
    Cell v = FromVariant(f);
    int i = FieldOf(rs, v);
    if (i < 0 || static_cast<std::size_t>(i) >= rs.Fields().size())
      ThrowAdo(adErrItemNotFound, L"Item cannot be found in the collection corresponding to the requested name or ordinal.");
    return i;
  };
  if ((fields.vt & VT_ARRAY) && fields.parray) {
    if (!(values.vt & VT_ARRAY) || !values.parray) ThrowAdo(adErrInvalidArgument, kBadArgument);
    LONG lo = 0, hi = -1, vlo = 0, vhi = -1;
    SafeArrayGetLBound(fields.parray, 1, &lo);
    SafeArrayGetUBound(fields.parray, 1, &hi);
    SafeArrayGetLBound(values.parray, 1, &vlo);
    SafeArrayGetUBound(values.parray, 1, &vhi);
    // Lengths are compared, not bounds: fields [0..2] with values [1..3] pair field 0 with value
    // 1, field 1 with value 2 and field 2 with value 3.
    if (hi - lo != vhi - vlo) ThrowAdo(adErrInvalidArgument, kBadArgument);
    for (LONG k = 0; k <= hi - lo; ++k) {
      _variant_t f, v;
      LONG fi = lo + k, vi = vlo + k;
      SafeArrayGetElement(fields.parray, &fi, &f);
      SafeArrayGetElement(values.parray, &vi, &v);
      rs.Put(fieldIndex(f), FromVariant(v));
    }
  } else {
    rs.Put(fieldIndex(fields), FromVariant(values));
  }
}

STDMETHODIMP RecordsetImpl::raw_AddNew(VARIANT fields, VARIANT values) {
  return AdoBoundaryWith(__uuidof(::_Recordset), [this] { return core_->Conn(); }, [&]() -> HRESULT {
    Rowset& rs = core_->Open();
    rs.AddNew();
    // Without fields the new row stays in edit for Field values and a later Update; with them it
    // is filled and saved in this call.
    if (!IsMissing(fields)) {
      PutList(fields, values);
      rs.Update();
    }
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_CancelUpdate() {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    core_->Open().CancelUpdate();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_Close() {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!core_->IsOpen()) Closed();
    // Closing drops the Field objects, the rowset, the pending definitions and the filter; the
    // connection and source_ stay, so Open can run again without arguments.
    core_->ResetFieldObjects();
    core_->SetRowset(nullptr);
    core_->pending.clear();
    filter_ = _variant_t();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_Delete(AffectEnum affect) {
  return AdoBoundary(__uuidof(::_Recordset), core_->Conn(), [&]() -> HRESULT {
    core_->Open().Delete(affect);
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_GetRows(LONG rows, VARIANT start, VARIANT fieldsArg, VARIANT* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    Rowset& rs = core_->Open();
    // A bookmark Start moves there before reading; a BookmarkEnum Start has already moved in
    // ApplyStart.
    if (auto bm = ApplyStart(rs, start)) rs.SetBookmark(*bm);
    std::vector<int> cols;
    // The fields argument may be missing (every field in order), an array of names or indexes, or
    // a single name or index.
    if (IsMissing(fieldsArg)) {
      for (std::size_t i = 0; i < rs.Fields().size(); ++i) cols.push_back(static_cast<int>(i));
    } else if ((fieldsArg.vt & VT_ARRAY) && fieldsArg.parray) {
      LONG lo = 0, hi = -1;
      SafeArrayGetLBound(fieldsArg.parray, 1, &lo);
      SafeArrayGetUBound(fieldsArg.parray, 1, &hi);
      for (LONG k = lo; k <= hi; ++k) {
        _variant_t f;
        SafeArrayGetElement(fieldsArg.parray, &k, &f);
        Cell v = FromVariant(f);
        int i = FieldOf(rs, v);
        if (i < 0) ThrowAdo(adErrItemNotFound, L"Item cannot be found in the collection corresponding to the requested name or ordinal.");
        cols.push_back(i);
      }
    } else {
      Cell v = FromVariant(fieldsArg);
      int i = FieldOf(rs, v);
      if (i < 0) ThrowAdo(adErrItemNotFound, L"Item cannot be found in the collection corresponding to the requested name or ordinal.");
      cols.push_back(i);
    }
    std::vector<std::vector<Cell>> data;
    // A negative count reads to the end; the cursor is left after the last row read, so asking 3
    // rows of 10 from the first leaves it on the fourth.
    while (!rs.Eof() && (rows < 0 || static_cast<LONG>(data.size()) < rows)) {
      std::vector<Cell> row;
      for (int c : cols) row.push_back(rs.Get(c));
      data.push_back(std::move(row));
      rs.MoveNext();
    }
    // Having no rows to read, as at EOF, is an error, not an empty array.
    if (data.empty()) ThrowAdo(adErrNoCurrentRecord, L"Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
    // The array is field by row as ADO gives it: the first dimension is the fields, the second the
    // rows, both from zero; 2 fields by 3 rows gives bounds {2, 0} and {3, 0}, and row r's field c
    // is element (c, r).
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(cols.size()), 0}, {static_cast<ULONG>(data.size()), 0}};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!sa) throw std::bad_alloc();
    for (std::size_t r = 0; r < data.size(); ++r) {
      for (std::size_t c = 0; c < cols.size(); ++c) {
        LONG idx[2] = {static_cast<LONG>(c), static_cast<LONG>(r)};
        _variant_t v = ToVariant(data[r][c]);
        SafeArrayPutElement(sa, idx, &v);
      }
    }
    VariantInit(out);
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = sa;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_Move(ADO_LONGPTR n, VARIANT start) {
  return AdoBoundaryWith(__uuidof(::_Recordset), [this] { return core_->Conn(); }, [&]() -> HRESULT {
    Rowset& rs = core_->Open();
    // ApplyStart may move first or last; Move then counts from there, or from the bookmark it
    // returned.
    rs.Move(n, ApplyStart(rs, start));
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_MoveNext() {
  return AdoBoundaryWith(__uuidof(::_Recordset), [this] { return core_->Conn(); }, [&]() -> HRESULT {
    core_->Open().MoveNext();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_MovePrevious() {
  return AdoBoundaryWith(__uuidof(::_Recordset), [this] { return core_->Conn(); }, [&]() -> HRESULT {
    core_->Open().MovePrevious();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_MoveFirst() {
  return AdoBoundaryWith(__uuidof(::_Recordset), [this] { return core_->Conn(); }, [&]() -> HRESULT {
    core_->Open().MoveFirst();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_MoveLast() {
  return AdoBoundaryWith(__uuidof(::_Recordset), [this] { return core_->Conn(); }, [&]() -> HRESULT {
    core_->Open().MoveLast();
    return S_OK;
  });
}

STDMETHODIMP RecordsetImpl::raw_Open(VARIANT source, VARIANT activeConnection, CursorTypeEnum cursorType,
                                     LockTypeEnum lockType, LONG options) {
  ConnectionImpl* errorConn = nullptr;
  return AdoBoundary(__uuidof(::_Recordset), errorConn, [&]() -> HRESULT {
    if (core_->IsOpen()) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
    // An unspecified cursor or lock type keeps the property set before Open.
    if (cursorType != adOpenUnspecified) cursorType_ = cursorType;
    if (lockType != adLockUnspecified) lockType_ = lockType;
    if (!IsMissing(activeConnection)) {
      // Goes through put_ActiveConnection, so a connection string opens a connection of its own
      // here.
      HRESULT hr = put_ActiveConnection(activeConnection);
      if (FAILED(hr)) return hr;
    }
    // The source: a command, SQL text or a table name, or nothing for a fabricated recordset.
    std::wstring text;
    ::_Command* command = nullptr;
    _CommandPtr commandHolder;
    if (!IsMissing(source)) {
      if (source.vt == VT_DISPATCH || source.vt == VT_UNKNOWN) {
        commandHolder = _CommandPtr(source.vt == VT_DISPATCH ? static_cast<IUnknown*>(source.pdispVal) : source.punkVal);
        command = commandHolder.GetInterfacePtr();
      } else if (source.vt == VT_BSTR) {
        text = BstrText(source.bstrVal);
      } else {
        // Any other value, such as a number, is taken as its text.
        text = ValueText(FromVariant(source));
      }
    } else {
      // With no source argument the Source properties are used; a command set through
      // putref_Source wins over the text.
      text = source_;
      if (sourceCommand_) {
        commandHolder = _CommandPtr(sourceCommand_.GetInterfacePtr());
        command = commandHolder.GetInterfacePtr();
      }
    }
    if (command) {
      _RecordsetPtr result;
      _variant_t affected;
      // The command runs on its own connection; an unspecified option is passed on as
      // adOptionUnspecified.
      HRESULT hr = command->raw_Execute(&affected, nullptr, options == adCmdUnspecified ? adOptionUnspecified : options,
                                        reinterpret_cast<::_Recordset**>(&result));
      if (FAILED(hr)) return hr;
      auto* other = static_cast<RecordsetImpl*>(result.GetInterfacePtr());
      // The command's rowset is shared with this recordset rather than read again, in the mode
      // this recordset's LockType gives (unspecified counting as read-only); when the command
      // gives no open recordset this one stays closed and the call still succeeds.
      if (other && other->core_->IsOpen()) {
        auto rows = other->core_->rowset;
        ::_Connection* c = CommandConnection(command);
        Attach(rows, ConnectionImpl::From(c), CommandText(command), ModeOf(lockType_, false));
      }
      return S_OK;
    }
    ConnectionImpl* conn = core_->Conn();
    errorConn = conn;
    if (text.empty() && (!conn || !core_->pending.empty())) {
      if (core_->pending.empty())
        ThrowAdo(adErrInvalidConnection, L"The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
      // Once open, the fields are the rowset's (the pending list is read again only after Close,
      // which empties it).
      auto rs = Rowset::Fabricate(std::move(core_->pending));
      // The moved-from list is cleared so it is known to be empty while open.
      core_->pending.clear();
      rs->lock = ModeOf(lockType_, true);
      core_->ResetFieldObjects();
      core_->SetRowset(std::move(rs));
      // An unspecified lock is reported as batch optimistic, matching the Batch mode ModeOf gave
      // the fabricated rowset.
      if (lockType_ == adLockUnspecified) lockType_ = adLockBatchOptimistic;
      cursorType_ = adOpenStatic;
      return S_OK;
    }
    if (!conn)
      ThrowAdo(adErrInvalidConnection, L"The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    // Only the command-type bits of the options count; when they say unknown or nothing, a text
    // with no blank is a table name ("Orders") and any other is SQL ("SELECT * FROM Orders").
    LONG type = options == adCmdUnspecified ? adCmdUnknown : (options & (adCmdText | adCmdTable | adCmdStoredProc | adCmdTableDirect | adCmdUnknown));
    if (type == adCmdUnknown || type == 0) {
      bool single = text.find_first_of(L" \t\r\n") == std::wstring::npos;
      type = single ? adCmdTable : adCmdText;
    }
    std::wstring table;
    // A table name is bracketed into a select: "Orders" runs as "SELECT * FROM [Orders]".
    if (type == adCmdTable || type == adCmdTableDirect) table = L"SELECT * FROM [" + text + L"]";
    const std::wstring& sql = table.empty() ? text : table;
    ExecResult r = conn->RequireOpen()->Execute(sql, {}, StatementOrigin::Command, true);
    source_ = text;
    if (!r.hasRows) return S_OK;  // a statement without rows leaves the recordset closed
    // With MaxRecords 50 and 200 rows read, the first 50 are kept.
    if (maxRecords_ > 0) r.result.Truncate(static_cast<std::size_t>(maxRecords_));
    LockMode mode = ModeOf(lockType_, false);
    // The statement actually run, the generated select for a table, is kept for Requery.
    sql_ = sql;
    Attach(Rowset::FromResult(std::move(r.result)), conn, std::move(text), mode);  // the source as source_ holds it
    // An unspecified lock is reported as read-only, as ModeOf's mode for a queried recordset.
    if (lockType_ == adLockUnspecified) lockType_ = adLockReadOnly;
    return S_OK;
  });
}

STDMETHODIMP RecordsetImpl::raw_Requery(LONG) {
  return AdoBoundary(__uuidof(::_Recordset), core_->Conn(), [&]() -> HRESULT {
    Rowset& rs = core_->Open();
    ConnectionImpl* conn = core_->Conn();
    // sql_ is set only by Open from text or a table name; a recordset without it cannot be queried
    // again.
    if (sql_.empty() || !conn) ThrowAdo(adErrFeatureNotAvailable, L"Operation is not supported for this type of object.");
    ExecResult r = conn->RequireOpen()->Execute(sql_, {}, StatementOrigin::Command, true);
    // The new rowset keeps the old one's lock mode; of the old fields' settings only the Optimize
    // marks are carried to it here.
    LockMode mode = rs.lock;
    auto fresh = Rowset::FromResult(std::move(r.result));
    // Fields marked "Optimize" keep their indexes, built on the rows read again.
    for (const FieldDef& f : rs.Fields())
      if (f.optimize) {
        // Fields are matched by name; a field no longer in the result loses its index.
        const int i = fresh->FieldIndex(f.name);
        if (i >= 0) fresh->SetOptimize(i, true);
      }
    Attach(std::move(fresh), conn, source_, mode);
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_Update(VARIANT fields, VARIANT values) {
  return AdoBoundaryWith(__uuidof(::_Recordset), [this] { return core_->Conn(); }, [&]() -> HRESULT {
    Rowset& rs = core_->Open();
    // Field lists are put into the current row, then the row is saved.
    if (!IsMissing(fields)) PutList(fields, values);
    rs.Update();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_EditMode(EditModeEnum* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = static_cast<EditModeEnum>(core_->Open().EditMode());
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_Status(LONG* out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    switch (core_->Open().CurrentStatus()) {
      case RowStatus::New: *out = adRecNew; break;
      case RowStatus::Modified: *out = adRecModified; break;
      case RowStatus::Deleted: *out = adRecDeleted; break;
      // Any other status is reported as unmodified.
      default: *out = adRecUnmodified; break;
    }
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_Filter(VARIANT* out) {
  if (!out) return E_POINTER;
  // A filter never set, or cleared, is reported as adFilterNone.
  if (filter_.vt == VT_EMPTY) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = adFilterNone;
    return S_OK;
  }
  return VariantCopy(out, &filter_);
}
STDMETHODIMP RecordsetImpl::put_Filter(VARIANT v) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    Rowset& rs = core_->Open();
    Cell f = FromVariant(v);
    if (f.kind == VKind::Text) {
      // An empty text clears the filter; any other is applied as criteria, and the text is kept
      // for get_Filter.
      if (f.s.empty()) rs.SetFilterGroup(adFilterNone);
      else rs.SetFilter(f.s);
      filter_ = _variant_t(f.s.c_str());
    } else if (f.IsNumeric()) {
      double g = f.AsDouble();
      // The negated test also refuses NaN; a fraction within range such as 2.5 is truncated to 2
      // by the cast.
      if (!(g >= 0 && g <= static_cast<double>(adFilterConflictingRecords))) ThrowAdo(adErrInvalidArgument, kBadArgument);
      rs.SetFilterGroup(static_cast<LONG>(g));
      filter_ = _variant_t(static_cast<int>(g));
    } else if (f.IsEmpty() || f.IsNull()) {
      rs.SetFilterGroup(adFilterNone);
      filter_ = _variant_t();
    } else {
      ThrowAdo(adErrInvalidArgument, kBadArgument);
    }
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_State(LONG* out) { return PutOut(out, LONG{core_->IsOpen() ? adStateOpen : adStateClosed}); }
STDMETHODIMP RecordsetImpl::raw_UpdateBatch(AffectEnum affect) {
  return AdoBoundary(__uuidof(::_Recordset), core_->Conn(), [&]() -> HRESULT {
    core_->Open().UpdateBatch(affect);
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_CancelBatch(AffectEnum affect) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    core_->Open().CancelBatch(affect);
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_CursorLocation(CursorLocationEnum* out) { return PutOut(out, cursorLocation_); }
STDMETHODIMP RecordsetImpl::put_CursorLocation(CursorLocationEnum l) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (core_->IsOpen()) ThrowAdo(adErrObjectOpen, L"Operation is not allowed when the object is open.");
    cursorLocation_ = l;
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_Clone(LockTypeEnum lock, ::_Recordset** out) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    Rowset& rs = core_->Open();
    // An unspecified lock keeps the original's mode and LockType; any other gives the clone its
    // own.
    LockMode mode = lock == adLockUnspecified ? rs.lock : ModeOf(lock, false);
    auto* copy = new RecordsetImpl();
    // The holder owns the new object until Detach hands its reference to the caller, so a throw in
    // between frees it.
    _RecordsetPtr holder(copy->Interface(), false);
    copy->core_->SetRowset(rs.Clone(mode));
    copy->core_->conn = core_->conn;
    copy->lockType_ = lock == adLockUnspecified ? lockType_ : lock;
    copy->cursorType_ = cursorType_;
    copy->cursorLocation_ = cursorLocation_;
    // The source text is copied but sql_ is not, so Requery on the clone fails.
    copy->source_ = source_;
    *out = holder.Detach();
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_Supports(CursorOptionEnum option, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  // Updatability comes from the open rowset's mode, or, while closed, from LockType.
  bool updatable = core_->rowset ? core_->rowset->lock != LockMode::ReadOnly : lockType_ != adLockReadOnly;
  bool yes;
  switch (option) {
    case adAddNew:
    case adDelete:
    case adUpdate: yes = updatable; break;
    // Batch updates need the Batch mode; while closed, any lock other than read-only counts.
    case adUpdateBatch: yes = updatable && (!core_->rowset || core_->rowset->lock == LockMode::Batch); break;
    case adHoldRecords:
    case adMovePrevious:
    case adBookmark:
    case adApproxPosition:
    // Moving back, bookmarks, positions, Find and holding records are always supported.
    case adFind: yes = true; break;
    default: yes = false; break;
  }
  *out = yes ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP RecordsetImpl::get_Sort(BSTR* out) {
  // A closed recordset has no sort and gives an empty string.
  return PutBstr(out, core_->rowset ? core_->rowset->SortText() : std::wstring());
}
STDMETHODIMP RecordsetImpl::put_Sort(BSTR s) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    core_->Open().SetSort(BstrText(s));
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::raw_Find(BSTR criteria, ADO_LONGPTR skip, SearchDirectionEnum direction, VARIANT start) {
  return AdoBoundary(__uuidof(::_Recordset), nullptr, [&]() -> HRESULT {
    Rowset& rs = core_->Open();
    // A negative skip is refused; an integer BookmarkEnum Start positions the rowset before the
    // search, and a bookmark is passed to Find.
    if (skip < 0) ThrowAdo(adErrInvalidArgument, kBadArgument);
    auto bm = ApplyStart(rs, start);
    rs.Find(BstrText(criteria), skip, direction, bm);
    return S_OK;
  });
}
STDMETHODIMP RecordsetImpl::get_MarshalOptions(MarshalOptionsEnum* out) { return PutOut(out, marshal_); }
STDMETHODIMP RecordsetImpl::put_MarshalOptions(MarshalOptionsEnum m) {
  // The marshal option is only stored and returned.
  marshal_ = m;
  return S_OK;
}

// Appends every row of `from` to `to`, each field of `to` filled from the field of the same name
// in `from`; `from` is left at EOF.
void AppendRows(::_Recordset* from, ::_Recordset* to) {
  if (!from || !to) _com_issue_error(E_POINTER);
  auto* source = dynamic_cast<RecordsetImpl*>(from);
  auto* target = dynamic_cast<RecordsetImpl*>(to);
  if (!source || !target) {  // another library's recordsets: through their interfaces
    FieldsPtr in = from->GetFields(), out = to->GetFields();
    std::vector<FieldPtr> sources;
    // Each target field, by position, is found by name in the source before any row is read, so a
    // missing field fails even when the source is empty.
    for (LONG k = 0; k < out->GetCount(); ++k) sources.push_back(in->GetItem(_variant_t(out->GetItem(_variant_t(k))->GetName())));
    // BOF and EOF together mean no rows: nothing is appended.
    if (from->GetBOF() && from->GetadoEOF()) return;
    for (from->MoveFirst(); !from->GetadoEOF(); from->MoveNext()) {
      to->AddNew();
      for (std::size_t k = 0; k < sources.size(); ++k)
        out->GetItem(_variant_t(static_cast<LONG>(k)))->PutValue(sources[k]->GetValue());
      to->Update();
    }
    return;
  }
  // For this library's own recordsets the rowsets are used directly, and a failure is returned as
  // an HRESULT by AdoBoundary.
  const HRESULT hr = AdoBoundary(__uuidof(::_Recordset), target->Core().Conn(), [&]() -> HRESULT {
    Rowset& in = source->Core().Open();
    Rowset& out = target->Core().Open();
    std::vector<int> columns;
    for (const FieldDef& f : out.Fields()) {
      columns.push_back(in.FieldIndex(f.name));
      if (columns.back() < 0)
        ThrowAdo(adErrItemNotFound,
                 L"Item cannot be found in the collection corresponding to the requested name or ordinal.");
    }
    // Every target field was matched before this, so a missing field fails even for an empty
    // source.
    if (in.RecordCount() == 0) return S_OK;
    for (in.MoveFirst(); !in.Eof(); in.MoveNext()) {
      out.AddNew();
      // Target field k takes source field columns[k], matched by name above.
      for (std::size_t k = 0; k < columns.size(); ++k) out.Put(static_cast<int>(k), in.Get(columns[k]));
      out.Update();
    }
    return S_OK;
  });
  // A failure is raised as a _com_error carrying the target recordset's error information.
  if (FAILED(hr)) _com_issue_errorex(hr, to, __uuidof(::_Recordset));
}

}  // namespace platform::ado
