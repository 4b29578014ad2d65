/*
 * Serves one table row as a framework data object, its table, key column, clsid and columns taken
 * from an ItemClass. Open reads rows through the factory's connection into a batch-optimistic
 * recordset, and every other method works on that recordset, so InitNew or Load must come first.
 * m_state tracks the row: 0 none or deleted, 1 new, 3 read or saved, 2 being edited. Save and
 * Delete each write inside one transaction and then ask the framework instance to refresh the
 * lists of the class. CHostUser and CHostMailAddress add typed access and extra writes on top, and
 * the Register functions hand the classes to the framework by clsid.
 */
#include "host/item.h"

#include "platform/com/boundary.h"

namespace host {
namespace {

// Wraps the dispatch without an extra AddRef, so the reference is released even when
// GetDbConnection fails. A null connection raises E_POINTER, and the conversion queries the
// connection interface.
_ConnectionPtr ConnectionOf(IFlgDataFactory* factory) {
  IDispatch* raw = nullptr;
  HRESULT hr = factory->GetDbConnection(&raw);
  IDispatchPtr dispatch(raw, false);
  platform::com::Check(hr);
  if (!dispatch) _com_issue_error(E_POINTER);
  return _ConnectionPtr(dispatch);
}

}  // namespace

// m_id starts as NULL, so GetId before a Load or a Save returns a null id.
CHostItem::CHostItem(ItemClass cls) : m_class(std::move(cls)) { m_id.vt = VT_NULL; }

void* CHostItem::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IFlgItem)) return static_cast<IFlgItem*>(this);
  // IFlgData and IFlgDataSet both resolve to the one IFlgDataSet base.
  if (iid == __uuidof(IFlgData) || iid == __uuidof(IFlgDataSet)) return static_cast<IFlgDataSet*>(this);
  if (iid == __uuidof(ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

// Only IFlgItem claims error info, which matches the interface Save names when it reports an
// error.
STDMETHODIMP CHostItem::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == __uuidof(IFlgItem) ? S_OK : S_FALSE;
}

// For example, key column us_Id and id 7 give "us_Id = 7".
CString CHostItem::KeyWhere(LONG id) const {
  CString where;
  where.Format(L"%s = %ld", m_class.key.c_str(), id);
  return where;
}

// m_factory and m_connection are set before the query runs, so they stay set even when the open
// fails. m_rs is replaced only on success.
HRESULT CHostItem::Open(IFlgDataFactory* factory, const wchar_t* where) {
  if (!factory) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    m_factory = factory;
    _ConnectionPtr connection = ConnectionOf(factory);
    m_connection = connection;
    CString sql;
    sql.Format(L"SELECT %s FROM %s WHERE %s", m_class.columns.c_str(), m_class.table.c_str(), where);
    _RecordsetPtr rs;
    HRESULT hr = OpenRS(rs, m_connection, sql, adOpenStatic, adLockBatchOptimistic);
    if (FAILED(hr)) return hr;
    m_rs = rs;
    return S_OK;
  });
}

STDMETHODIMP CHostItem::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_class.clsid;
  return S_OK;
}

STDMETHODIMP CHostItem::InitNew(IFlgDataFactory* factory, VARIANT) {
  // The "1 = 0" filter yields an empty recordset that still has the table's columns. AddNew then
  // adds a blank row, and state 1 marks it for insertion.
  HRESULT hr = Open(factory, L"1 = 0");
  if (FAILED(hr)) return hr;
  return platform::com::Boundary([&]() -> HRESULT {
    m_rs->AddNew();
    m_id.Clear();
    m_id.vt = VT_NULL;
    m_state = 1;
    return S_OK;
  });
}

STDMETHODIMP CHostItem::Load(IFlgDataFactory* factory, VARIANT id) {
  // Only VT_I4 ids are accepted. When no row has that key, the state becomes 0 and the framework's
  // unspecified database error is returned.
  if (id.vt != VT_I4) return E_INVALIDARG;
  HRESULT hr = Open(factory, KeyWhere(id.lVal));
  if (FAILED(hr)) return hr;
  return platform::com::Boundary([&]() -> HRESULT {
    if (m_rs->GetadoEOF()) {
      m_state = 0;
      return zephra::KD_E_DB_UNSPECIFIED;
    }
    m_id = _variant_t(id.lVal);
    m_state = 3;
    return S_OK;
  });
}

STDMETHODIMP CHostItem::InitCopy(IFlgDataFactory*, VARIANT) { return E_NOTIMPL; }

// Editing moves state 3 to 2, and a second call while editing succeeds. A new or unread object
// gets S_FALSE and keeps its state.
STDMETHODIMP CHostItem::BeginEdit() {
  if (m_state == 2) return S_OK;
  if (m_state != 3) return S_FALSE;
  m_state = 2;
  return S_OK;
}

STDMETHODIMP CHostItem::EndEdit() {
  if (m_state == 2) m_state = 3;
  return S_OK;
}

// The error list is cleared first, so the counts reflect only this check. Empty means NULL, EMPTY
// or a zero-length string; for example, an empty us_Name adds "Nie wypełniono pola us_Name." and
// the call returns E_INVALIDARG.
STDMETHODIMP CHostItem::Check() {
  m_errors.clear();
  if (!m_rs) return E_UNEXPECTED;
  return platform::com::Boundary([&]() -> HRESULT {
    for (const std::wstring& column : m_class.required) {
      _variant_t value = m_rs->GetFields()->GetItem(_variant_t(column.c_str()))->GetValue();
      const bool empty = value.vt == VT_NULL || value.vt == VT_EMPTY ||
                         (value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0);
      if (empty) m_errors.push_back(L"Nie wypełniono pola " + column + L".");
    }
    return m_errors.empty() ? S_OK : E_INVALIDARG;
  });
}

// The insert-or-update choice is fixed from the state before the write.
STDMETHODIMP CHostItem::Save() {
  if (!m_rs || m_state == 0)
    return platform::com::ReportError(E_FAIL, L"Nie można zapisać obiektu, który nie został wczytany ani utworzony.",
                                      L"Vantor.Host", __uuidof(IFlgItem));
  const bool inserting = m_state == 1;
  return platform::com::Boundary([&]() -> HRESULT {
    try {
      InTransaction(m_connection, [&] {
        _variant_t key = m_id;
        if (inserting) {
          // A VT_I4 key already put into the new row is kept as is. Anything else gets a key
          // reserved from the table within the same transaction.
          key = m_rs->GetFields()->GetItem(_variant_t(m_class.key.c_str()))->GetValue();
          if (key.vt != VT_I4) {
            key = _variant_t(ReserveKeys(m_connection, m_class.table.c_str(), 1, m_class.key.c_str()));
            m_rs->GetFields()->GetItem(_variant_t(m_class.key.c_str()))->PutValue(key);
          }
          m_id = key;
        }
        // The subclass hooks run inside the same transaction as the batch update, so their writes
        // share its commit.
        BeforeWrite(inserting);
        m_rs->UpdateBatch(adAffectAll);
        AfterWrite(inserting);
      });
    } catch (const _com_error&) {
      // After a failed insert the id goes back to NULL, so the object does not report the key of a
      // row that was not written.
      if (inserting) {
        m_id.Clear();
        m_id.vt = VT_NULL;
      }
      throw;
    }
    // The refresh kind is 1 after an insert and 2 after an update; Delete sends 3. The instance is
    // found by querying the factory, and the refresh is skipped when the factory is not one.
    const LONG kind = inserting ? 1 : 2;
    m_state = 3;
    IFlgInstancePtr instance(m_factory);
    if (instance) instance->RefreshObjectType(m_class.clsid, kind, m_id);
    return S_OK;
  });
}

// This works on the factory and id it is given, without a prior Load, and afterwards leaves the
// object in state 0.
STDMETHODIMP CHostItem::Delete(IFlgDataFactory* factory, VARIANT id) {
  if (!factory || id.vt != VT_I4) return E_INVALIDARG;
  return platform::com::Boundary([&]() -> HRESULT {
    _ConnectionPtr connection = ConnectionOf(factory);
    CString sql;
    sql.Format(L"DELETE FROM %s WHERE %s", m_class.table.c_str(), KeyWhere(id.lVal).GetString());
    // What the object writes beside its row goes in one transaction with the delete.
    InTransaction(connection, [&] {
      BeforeDelete(connection, id.lVal);
      // BeforeDelete runs before the row's own delete, inside the same transaction.
      connection->Execute(_bstr_t(sql), nullptr, kCmdTextNoRecords);
    });
    m_state = 0;
    IFlgInstancePtr instance(factory);
    if (instance) instance->RefreshObjectType(m_class.clsid, 3, id);
    return S_OK;
  });
}

STDMETHODIMP CHostItem::GetErrorCount(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = static_cast<LONG>(m_errors.size());
  return S_OK;
}

STDMETHODIMP CHostItem::GetErrorText(LONG index, BSTR* text) {
  if (!text) return E_INVALIDARG;
  *text = nullptr;
  // With no recorded errors, any index gets S_FALSE and a null text.
  if (m_errors.empty()) return S_FALSE;
  if (index < 0 || index >= static_cast<LONG>(m_errors.size())) return E_INVALIDARG;
  *text = SysAllocString(m_errors[static_cast<size_t>(index)].c_str());
  return S_OK;
}

// These settings are accepted and ignored.
STDMETHODIMP CHostItem::SetUseTransaction(LONG) { return S_OK; }
STDMETHODIMP CHostItem::SetLockOnEdit(LONG) { return S_OK; }
STDMETHODIMP CHostItem::SetCheckRights(LONG) { return S_OK; }
// The value is only stored, to be returned by GetCallbackValue.
STDMETHODIMP CHostItem::SetCallbackValue(LONG value) {
  m_callback = value;
  return S_OK;
}
STDMETHODIMP CHostItem::GetCallbackValue(LONG* value) {
  if (!value) return E_INVALIDARG;
  *value = m_callback;
  return S_OK;
}

STDMETHODIMP CHostItem::GetId(VARIANT* id) {
  if (!id) return E_INVALIDARG;
  VariantInit(id);
  // The caller receives its own copy of the id.
  return VariantCopy(id, &m_id);
}

STDMETHODIMP CHostItem::GetState(VARIANT* state) {
  if (!state) return E_INVALIDARG;
  VariantInit(state);
  state->vt = VT_I4;
  state->lVal = m_state;
  return S_OK;
}

STDMETHODIMP CHostItem::GetFormat(LONG* format) {
  if (!format) return E_INVALIDARG;
  *format = 1;
  return S_OK;
}

// Locked reports exactly the editing state, 2.
STDMETHODIMP CHostItem::GetLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_INVALIDARG;
  *locked = m_state == 2 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Only data set 0, the row recordset, exists. QueryInterface gives the caller its own reference.
STDMETHODIMP CHostItem::GetDataSet(LONG index, IUnknown** recordset) {
  if (!recordset) return E_INVALIDARG;
  *recordset = nullptr;
  if (!m_rs) return E_FAIL;
  if (index != 0) return E_INVALIDARG;
  return m_rs->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(recordset));
}

// These sub-row operations always fail, since the object has only its single row.
STDMETHODIMP CHostItem::AddSubRow(LONG) { return E_FAIL; }
STDMETHODIMP CHostItem::AddSubRowKey(LONG, VARIANT*) { return E_FAIL; }
STDMETHODIMP CHostItem::AddRowChecked(LONG, VARIANT, VARIANT*) { return E_FAIL; }
STDMETHODIMP CHostItem::AddRow(LONG, VARIANT, VARIANT*) { return E_FAIL; }
STDMETHODIMP CHostItem::CompleteRow(LONG, VARIANT) { return E_FAIL; }
STDMETHODIMP CHostItem::DeleteRow(LONG, LONG) { return E_FAIL; }

CHostUser::CHostUser() : CHostItem(ItemClass{__uuidof(HxFrameworkUser), L"kd_User", L"us_Id", {L"us_Name"}}) {}

void* CHostUser::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IHxUserRights)) return static_cast<IHxUserRights*>(this);
  return CHostItem::FlgGetInterface(iid);
}

// Each nonzero flag queues AccountRight(account, n), with n 1 for receive, 2 for send and 3 for
// comments; the fifth argument is unused. For example, account 5 with flags 1, 0, 1 queues
// AccountRight(5, 1) and AccountRight(5, 3). Nothing is written until Save.
STDMETHODIMP CHostUser::GrantAccount(LONG account, LONG receive, LONG send, LONG comments, LONG) {
  if (account <= 0) return E_INVALIDARG;
  const LONG flags[] = {receive, send, comments};
  for (LONG n = 1; n <= 3; ++n)
    if (flags[n - 1] != 0) m_granted.push_back(AccountRight(account, n));
  return S_OK;
}

// The queued rights are written after the base Save has finished its transaction, not inside it.
// If the base Save fails, the queue is kept.
STDMETHODIMP CHostUser::Save() {
  HRESULT hr = CHostItem::Save();
  if (FAILED(hr) || m_granted.empty()) return hr;
  return platform::com::Boundary([&]() -> HRESULT {
    _variant_t id;
    GetId(&id);
    if (id.vt != VT_I4) return E_UNEXPECTED;
    for (LONG right : m_granted) {
      CString remove, insert;
      // Deleting before inserting keeps a right granted twice to a single row.
      remove.Format(L"DELETE FROM kd_UserRight WHERE ur_UserId = %ld AND ur_Right = %ld", id.lVal, right);
      insert.Format(L"INSERT INTO kd_UserRight (ur_UserId, ur_Right) VALUES (%ld, %ld)", id.lVal, right);
      Connection()->Execute(_bstr_t(remove), nullptr, kCmdTextNoRecords);
      Connection()->Execute(_bstr_t(insert), nullptr, kCmdTextNoRecords);
    }
    // The queue is emptied only once every right has been written.
    m_granted.clear();
    return S_OK;
  });
}

CFlgClassRegistration RegisterUserClass() {
  return CFlgClassRegistration(__uuidof(HxFrameworkUser), CFlgComClassFactory::For<CHostUser>());
}

// Raises a fixed error when there is no recordset or it holds no current row, as before InitNew or
// after a Load that found nothing.
FieldPtr CHostItem::Column(const wchar_t* name) const {
  if (!m_rs || m_rs->GetadoEOF()) _com_issue_error(static_cast<HRESULT>(0x800A0BCDu));
  return m_rs->GetFields()->GetItem(_variant_t(name));
}


// A NULL column reads as an empty string.
HRESULT CHostItem::GetText(const wchar_t* column, BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  return platform::com::Boundary([&] {
    const _variant_t value = Column(column)->GetValue();
    _bstr_t text = IsNullValue(value) ? _bstr_t(L"") : _bstr_t(value);
    *out = SysAllocString(static_cast<const wchar_t*>(text) ? static_cast<const wchar_t*>(text) : L"");
    return S_OK;
  });
}

// A NULL column reads as false.
HRESULT CHostItem::GetBool(const wchar_t* column, VARIANT_BOOL* out) const {
  if (!out) return E_POINTER;
  return platform::com::Boundary([&] {
    const _variant_t value = Column(column)->GetValue();
    *out = !IsNullValue(value) && static_cast<bool>(value) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// A NULL column reads as 0.
HRESULT CHostItem::GetLong(const wchar_t* column, LONG* out) const {
  if (!out) return E_POINTER;
  return platform::com::Boundary([&] {
    const _variant_t value = Column(column)->GetValue();
    *out = IsNullValue(value) ? 0 : static_cast<LONG>(value);
    return S_OK;
  });
}

// Non-NULL values are converted to currency, and a failed conversion is raised as an error; NULL
// reads as zero.
HRESULT CHostItem::GetMoney(const wchar_t* column, CY* out) const {
  if (!out) return E_POINTER;
  return platform::com::Boundary([&] {
    const _variant_t value = Column(column)->GetValue();
    CY cy{};
    if (!IsNullValue(value)) {
      _variant_t converted;
      const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_CY);
      if (FAILED(hr)) _com_issue_error(hr);
      cy = converted.cyVal;
    }
    *out = cy;
    return S_OK;
  });
}

// An EMPTY value is reported as NULL. The value is detached, so the caller owns it.
HRESULT CHostItem::GetValue(const wchar_t* column, VARIANT* out) const {
  if (!out) return E_POINTER;
  VariantInit(out);
  return platform::com::Boundary([&] {
    _variant_t value = Column(column)->GetValue();
    if (value.vt == VT_EMPTY) value.vt = VT_NULL;
    *out = value.Detach();
    return S_OK;
  });
}

// This changes only the current row of the recordset; the database gets it at Save's batch update.
HRESULT CHostItem::PutValue(const wchar_t* column, const _variant_t& value) {
  return platform::com::Boundary([&] {
    Column(column)->PutValue(value);
    return S_OK;
  });
}

HRESULT CHostItem::PutBool(const wchar_t* column, bool value) {
  _variant_t v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return PutValue(column, v);
}

CHostMailAddress::CHostMailAddress()
    : CHostItem(ItemClass{__uuidof(HxMailAddress), L"kd_EmailAddress", L"em_Id", {L"em_Address"}}) {}

void* CHostMailAddress::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IHxMailAddress)) return static_cast<IHxMailAddress*>(this);
  return CHostItem::FlgGetInterface(iid);
}

STDMETHODIMP CHostMailAddress::GetAddress(BSTR* address) { return GetText(L"em_Address", address); }
STDMETHODIMP CHostMailAddress::GetAddressName(BSTR* name) { return GetText(L"em_Name", name); }
STDMETHODIMP CHostMailAddress::GetLocked(VARIANT_BOOL* locked) { return GetBool(L"em_Locked", locked); }
// Any nonzero VARIANT_BOOL is stored as true.
STDMETHODIMP CHostMailAddress::PutLocked(VARIANT_BOOL locked) { return PutBool(L"em_Locked", locked != VARIANT_FALSE); }

CFlgClassRegistration RegisterMailAddressClass() {
  return CFlgClassRegistration(__uuidof(HxMailAddress), CFlgComClassFactory::For<CHostMailAddress>());
}

// The lambda captures its own copy of cls, so objects the factory creates later do not depend on
// the caller's ItemClass.
CFlgClassRegistration RegisterItemClass(const ItemClass& cls) {
  return CFlgClassRegistration(cls.clsid, new CFlgComClassFactory([cls](REFIID iid, void** out) {
                                 return CFlgComObject<CHostItem>::Create(iid, out, cls);
                               }));
}

}  // namespace host
