// The data-object base: states, rights, the edit lock, saving and deleting in a transaction, the
// extensions, the view operations and the error list. The data sets, row operations, attributes,
// copies and history snapshots are in flgdatasets.cpp.
#include "auctions/flgobject.h"

#include <new>

#include "auctions/dberror.h"
#include "auctions/modulestate.h"
#include "platform/com/boundary.h"
#include "platform/gui/afxwin.h"
#include "shared/hxcheck.h"

namespace {

// DialogResult returns this code for a dialog result of 4.
constexpr HRESULT kNotConfirmed = static_cast<HRESULT>(0x80041355u);
// Inserts for the database error texts, passed to MapDbError and ReportErrorFormatted.
const wchar_t kReadError[] = L"Błąd odczytu z bazy danych.";
const wchar_t kWriteError[] = L"Błąd zapisu do bazy danych.";
const wchar_t kDeleteError[] = L"Błąd usunięcia z bazy danych.";

// The kinds of object-list refresh the host is told of.
constexpr LONG kRefreshInserted = 1;
constexpr LONG kRefreshUpdated = 2;
constexpr LONG kRefreshDeleted = 3;

// The window handle of a window object (IFlgWnd); null for a null object or one without a window.
HWND WindowOf(IUnknown* window) {
  if (!window) return nullptr;
  IFlgWndPtr wnd(window);
  LONG hwnd = 0;
  if (!wnd || FAILED(wnd->GetWindow(&hwnd))) return nullptr;
  // The window arrives as a LONG and is widened back to a handle.
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(hwnd));
}

}  // namespace

// Gets the class factory, then creates an instance and runs it.
IUnknownPtr FlgCreateRunning(REFCLSID clsid) { return FlgCreateRunning(FlgClassObject(clsid)); }

IClassFactoryPtr FlgClassObject(REFCLSID clsid) {
  IClassFactory* raw = nullptr;
  hx::Check(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, __uuidof(IClassFactory), reinterpret_cast<void**>(&raw)));
  return IClassFactoryPtr(raw, false);
}

IUnknownPtr FlgCreateRunning(IClassFactory* factory) {
  IUnknown* raw = nullptr;
  hx::Check(factory->CreateInstance(nullptr, __uuidof(IUnknown), reinterpret_cast<void**>(&raw)));
  // Takes the reference that CreateInstance returned. OleRun puts the object into its running
  // state before it is handed out.
  IUnknownPtr created(raw, false);
  hx::Check(OleRun(created));
  return created;
}

// The filter is saved at construction and put back by the destructor.
CFlgFilterScope::CFlgFilterScope(_RecordsetPtr rs) : m_rs(std::move(rs)), m_filter(m_rs->GetFilter()) {}

CFlgFilterScope::~CFlgFilterScope() {
  try {
    // Errors while restoring the filter are swallowed, so the destructor doesn't throw during
    // unwinding.
    m_rs->PutFilter(m_filter);
  } catch (const _com_error&) {
  }
}

// ---------------------------------------------------------------------------------------------
// CRtBase, CComFlgObject's life

CRtBase::CRtBase() : m_pModuleState(lotrix::ModuleState()) {}

// m_pErrors starts at the object's own list. The lock is built with the code it reports when the
// object is locked elsewhere.
CComFlgObject::CComFlgObject()
    : m_pErrors(&m_errors),
      m_lock(zephra::KD_E_OBJECT_LOCKED),
      m_errorInterfaces{__uuidof(IFlgItem), __uuidof(IFlgItemView)} {
  // The object starts with no id and no attribute owner, so GetAttribute and SetAttribute answer
  // E_NOTIMPL until an owner is set.
  m_vId.vt = VT_NULL;
  m_vAttributeOwner.vt = VT_NULL;
  // Each object holds the module, and the destructor's UnlockModule balances this.
  lotrix::LockModule();
}

CComFlgObject::~CComFlgObject() {
  AFX_MANAGE_STATE(m_pModuleState);
  // Recordsets and interfaces are released under the module state, before the module is unlocked
  // at the end.
  m_sets.clear();
  m_setFields.clear();
  m_secondSets.clear();
  m_spParentWnd = nullptr;
  m_spInstance = nullptr;
  m_spFactory = nullptr;
  m_vId.Clear();
  m_vCopySource.Clear();
  m_vAttributeOwner.Clear();
  m_lock.Release();
  m_errors.RemoveAll();
  lotrix::UnlockModule();
}

// IFlgData shares the IFlgDataSet pointer and IFlgWnd shares the IFlgItemView one. Unknown ids
// give null.
void* CComFlgObject::FlgGetInterface(REFIID iid) {
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IFlgItem)) return static_cast<IFlgItem*>(this);
  if (iid == __uuidof(IFlgData) || iid == __uuidof(IFlgDataSet)) return static_cast<IFlgDataSet*>(this);
  if (iid == __uuidof(IFlgDataSetup)) return static_cast<IFlgDataSetup*>(this);
  if (iid == __uuidof(IFlgDataCallback)) return static_cast<IFlgDataCallback*>(this);
  if (iid == __uuidof(IFlgItemView) || iid == __uuidof(IFlgWnd)) return static_cast<IFlgItemView*>(this);
  if (iid == __uuidof(IFlgText)) return static_cast<IFlgText*>(this);
  if (iid == __uuidof(ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

void CComFlgObject::SetDefinitions(const FlgDataSetDef* definitions, LONG count) {
  m_pDefinitions = definitions;
  // A null table or a count that isn't positive means no definitions, and the data-set operations
  // then answer E_FAIL.
  m_lDefinitionCount = definitions && count > 0 ? count : 0;
}

void CComFlgObject::SetExtensions(const FlgObjectExtension* extensions, LONG count, bool enabled) {
  m_pExtensions = extensions;
  m_lExtensionCount = extensions && count > 0 ? count : 0;
  m_bExtensionsEnabled = enabled;
}

void CComFlgObject::SetFieldFlags(const FlgFieldFlags* table, LONG count, LONG mask) {
  m_pFieldFlags = table;
  m_lFieldFlagCount = table && count > 0 ? count : 0;
  // A mask of 0 turns CheckFieldFlags off.
  m_lFieldFlagMask = mask;
}

// Called from a catch handler, to turn the exception being handled into the code returned.
HRESULT CComFlgObject::Failed(const wchar_t* insert) {
  // The failure's own information goes back to the thread: the mapping keeps it for the codes it
  // passes on as they are.
  const HRESULT hr = platform::com::AnswerCurrentException();
  // A null insert returns the code unmapped and an empty one maps it without inserts. Otherwise
  // the insert goes into the message text.
  if (!insert) return hr;
  if (!*insert) return MapDbError(GetObjectClsid(), __uuidof(IFlgItem), hr);
  return MapDbError(GetObjectClsid(), __uuidof(IFlgItem), hr, {insert});
}

void CComFlgObject::RaiseUndefinedError() {
  // Raises E_FAIL with the undefined-error text set as the thread's error description.
  platform::com::RaiseWithThreadInfo(ReportErrorText(GetObjectClsid(), __uuidof(IFlgItem), E_FAIL, kFlgUndefinedError));
}

// ---------------------------------------------------------------------------------------------
// Default operations of a derived class

LONG CComFlgObject::CheckFieldFlags(const wchar_t* field, LONG* flags) {
  // flags is zeroed before any check.
  if (flags) *flags = 0;
  // With a zero mask every field answers 0, whether it is listed or not.
  if (m_lFieldFlagMask == 0) return 0;
  for (LONG i = 0; i < m_lFieldFlagCount; ++i) {
    const FlgFieldFlags& entry = m_pFieldFlags[i];
    if (field && entry.name && _wcsicmp(entry.name, field) == 0) {
      if (flags) *flags = entry.flags;
      // Returns the entry's flags masked, while *flags gets them unmasked. Flags 6 with mask 2
      // returns 2 and sets 6.
      return entry.flags & m_lFieldFlagMask;
    }
  }
  // A field that isn't in the table throws E_UNEXPECTED.
  _com_issue_error(E_UNEXPECTED);
}

// Defaults for derived classes: no name, no dialog, and S_OK from each hook.
CString CComFlgObject::GetDisplayName() { return CString(); }
INT_PTR CComFlgObject::ShowEditDialog(CWnd*) { return 0; }
void CComFlgObject::AfterEditDialog(INT_PTR, CWnd*) {}
HRESULT CComFlgObject::InitNewDefaults(const VARIANT&) { return S_OK; }
HRESULT CComFlgObject::OnLoad(const VARIANT&) { return S_OK; }
HRESULT CComFlgObject::OnCopied(const VARIANT&) { return S_OK; }
HRESULT CComFlgObject::OnBeginEdit() { return S_OK; }
HRESULT CComFlgObject::OnEndEdit() { return S_OK; }
HRESULT CComFlgObject::Validate() { return S_OK; }

int CComFlgObject::ConfirmDelete() {
  const CString name = GetDisplayName();
  CString question;
  if (name.IsEmpty()) question = L"Czy na pewno usunąć wybraną pozycję?";
  else question.Format(L"Czy na pewno usunąć %s?", name.GetString());
  // No is the default button. ShowDelete goes ahead only on IDYES.
  return AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
}

// ---------------------------------------------------------------------------------------------
// Error list

void CComFlgObject::AddError(LONG fieldId, LONG kind, const wchar_t* text, HRESULT hr) {
  // Only the first failing hr since Check last reset m_hrFirstError is kept.
  if (FAILED(hr) && SUCCEEDED(m_hrFirstError)) m_hrFirstError = hr;
  FLG_OBJECT_ERROR_INFO entry;
  entry.fieldId = fieldId;
  entry.kind = kind;
  entry.text = text ? text : L"";
  m_pErrors->AddUnique(entry);
}

STDMETHODIMP CComFlgObject::GetErrorCount(LONG* count) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!count) return E_INVALIDARG;
  *count = m_pErrors->GetSize();
  return S_OK;
}

STDMETHODIMP CComFlgObject::GetErrorText(LONG index, BSTR* text) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    // An empty list answers S_FALSE, whatever the index.
    if (m_pErrors->IsEmpty()) return S_FALSE;
    if (index < 0 || index >= m_pErrors->GetSize()) return E_INVALIDARG;
    *text = SysAllocString(m_pErrors->GetAt(index).text.GetString());
    // A failed allocation gives E_OUTOFMEMORY.
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}

CString CComFlgObject::GetErrorInformation(HRESULT hr) {
  AFX_MANAGE_STATE(m_pModuleState);
  // The description the failing call left for the thread (kept there for others), else the
  // message library's text of the code.
  IErrorInfo* raw = nullptr;
  if (GetErrorInfo(0, &raw) == S_OK && raw) {
    IErrorInfoPtr info(raw, false);
    SetErrorInfo(0, info);
    BSTR description = nullptr;
    info->GetDescription(&description);
    // Owns the description, so it is freed on every return.
    _bstr_t owned(description, false);
    // An empty description falls through to the message library's text.
    if (owned.length()) return CString(static_cast<const wchar_t*>(owned));
  }
  CKdSmartMessage messages;
  return messages.SystemMessage(hr, KdGetUserDefaultLangID());
}

STDMETHODIMP CComFlgObject::InterfaceSupportsErrorInfo(REFIID iid) {
  // Only the interfaces set in the constructor, IFlgItem and IFlgItemView, report error
  // information.
  for (const GUID& g : m_errorInterfaces)
    if (g == iid) return S_OK;
  return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// IFlgData

STDMETHODIMP CComFlgObject::GetId(VARIANT* id) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!id) return E_INVALIDARG;
  // VariantInit comes before VariantCopy so the out parameter's old contents aren't freed as if
  // they were valid.
  VariantInit(id);
  return VariantCopy(id, &m_vId);
}

STDMETHODIMP CComFlgObject::GetState(VARIANT* state) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!state) return E_INVALIDARG;
  VariantInit(state);
  state->vt = VT_I4;
  state->lVal = m_lState;
  return S_OK;
}

STDMETHODIMP CComFlgObject::GetFormat(LONG* format) {
  if (!format) return E_INVALIDARG;
  *format = 1;
  return S_OK;
}

STDMETHODIMP CComFlgObject::GetLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_INVALIDARG;
  *locked = m_lock.IsHeld() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Rights

HRESULT CComFlgObject::CheckRight(IFlgInstance* instance, LONG right) {
  // Returns S_OK without asking when rights checks are off or the right is 0.
  if (!m_bCheckRights || right == 0) return S_OK;
  IFlgInstancePtr asked(instance);
  // Without a given instance, the factory is asked if it answers IFlgInstance.
  if (!asked && m_spFactory) asked = IFlgInstancePtr(m_spFactory);
  if (!asked) return S_OK;  // nobody to ask
  BSTR raw = nullptr;
  const HRESULT hr = asked->CheckRightText(right, &raw);
  // Owns the explanation whatever the result.
  _bstr_t explanation(raw, false);
  if (SUCCEEDED(hr)) return S_OK;
  // The host's failure code is returned unchanged, with its explanation as the description.
  return ReportErrorText(GetObjectClsid(), __uuidof(IFlgItem), hr,
                         explanation.length() ? static_cast<const wchar_t*>(explanation) : L"");
}

// The factory an operation was given (null: E_INVALIDARG) is kept; then the operation's right.
HRESULT CComFlgObject::TakeFactory(IFlgDataFactory* factory, LONG right) {
  if (!factory) return E_INVALIDARG;
  // The factory is kept even when the right check then fails.
  m_spFactory = factory;
  return CheckRight(nullptr, right);
}

// ---------------------------------------------------------------------------------------------
// IFlgItem

STDMETHODIMP CComFlgObject::GetClassID(CLSID* clsid) {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!clsid) return E_INVALIDARG;
  *clsid = GetObjectClsid();
  return S_OK;
}

STDMETHODIMP CComFlgObject::InitNew(IFlgDataFactory* factory, VARIANT init) {
  return FlgBoundary(kReadError, [&]() -> HRESULT {
    // The right to create a new object is checked before anything is reset.
    HRESULT hr = TakeFactory(factory, m_lRightNew);
    if (FAILED(hr)) return hr;
    m_sets.clear();
    m_setFields.clear();
    m_secondSets.clear();
    // The old data sets are dropped before the factory attaches new ones to this object.
    hx::Check(factory->AttachObject(static_cast<IFlgDataSetup*>(this)));
    m_lState = stNew;
    hr = InitNewDefaults(init);
    m_vId.Clear();
    m_vId.vt = VT_NULL;
    // Any result other than S_OK from InitNewDefaults, S_FALSE included, leaves state none. The id
    // is cleared either way.
    if (hr != S_OK) m_lState = stNone;
    return hr;
  });
}

STDMETHODIMP CComFlgObject::Load(IFlgDataFactory* factory, VARIANT id) {
  return FlgBoundary(kReadError, [&]() -> HRESULT {
    if (!factory) return E_INVALIDARG;
    // The id and state are set before the read, because the factory reads through this object.
    hx::Check(VariantCopy(&m_vId, &id));
    m_lState = stRead;
    m_spFactory = factory;
    m_sets.clear();
    m_setFields.clear();
    m_secondSets.clear();
    HRESULT hr = factory->ReadObject(static_cast<IFlgDataSetup*>(this));
    if (FAILED(hr)) {
      // A missing or unreadable object leaves state 0, by which callers know it is not there.
      m_lState = stNone;
      // Failures are mapped with the read-error insert.
      return MapDbError(GetObjectClsid(), __uuidof(IFlgItem), hr, {kReadError});
    }
    hr = OnLoad(m_vId);
    if (FAILED(hr)) {
      m_lState = stNone;
      return MapDbError(GetObjectClsid(), __uuidof(IFlgItem), hr, {kReadError});
    }
    return hr;
  });
}

STDMETHODIMP CComFlgObject::InitCopy(IFlgDataFactory* factory, VARIANT id) {
  return FlgBoundary(kReadError, [&]() -> HRESULT {
    HRESULT hr = TakeFactory(factory, m_lRightNew);
    if (FAILED(hr)) return hr;
    // The source: a second object of this class, read.
    IFlgItemPtr source(FlgCreateRunning(GetObjectClsid()));
    if (!source) _com_issue_error(E_NOINTERFACE);
    // The source is loaded through the same factory with the same id, so the copy is taken from
    // the stored object.
    hx::Check(source->Load(factory, id));
    m_sets.clear();
    m_setFields.clear();
    m_secondSets.clear();
    // Only after that is this object attached as a new object without an id.
    hx::Check(factory->AttachObject(static_cast<IFlgDataSetup*>(this)));
    m_lState = stNew;
    m_vId.Clear();
    m_vId.vt = VT_NULL;
    // Maps source keys to new temporary keys across data sets during the copy.
    CFlgKeyMap keys;
    hr = CopyFrom(source, keys);
    if (FAILED(hr)) {
      m_lState = stNone;
      return MapDbError(GetObjectClsid(), __uuidof(IFlgItem), hr, {kReadError});
    }
    // With extensions on, the source id is kept. Save then runs the copy operation, 4, but only
    // when that id is VT_I4.
    if (ExtensionsEnabled(factory)) {
      _variant_t sourceId;
      IFlgDataPtr data(source);
      if (data) data->GetId(&sourceId);
      m_vCopySource = sourceId;
    }
    return OnCopied(id);
  });
}

HRESULT CComFlgObject::EnterEdit() {
  // The edit right is checked even when the object is already being edited.
  HRESULT hr = CheckRight(nullptr, m_lRightEdit);
  if (FAILED(hr)) return hr;
  // When the lock is already held, S_OK is returned without calling OnBeginEdit again.
  if (m_lock.IsHeld()) return S_OK;
  // Only a read object can enter editing; a new object or one in state none gets S_FALSE.
  if (m_lState != stRead) return S_FALSE;
  // Locking needs an object type other than -1 and lock-on-edit turned on. Without them the state
  // still becomes edited.
  if (m_lObjectType != -1 && m_bLockOnEdit) {
    // VT_I4 42 gives 42; other types are converted.
    const LONG id = m_vId.vt == VT_I4 ? m_vId.lVal : static_cast<LONG>(_variant_t(m_vId));
    hr = m_lock.Acquire(m_spFactory, m_lObjectType, id, 0);
    if (FAILED(hr)) {
      const CString message = m_lock.GetErrorMessage();
      // The lock's own message becomes the insert.
      return ReportErrorFormatted(GetObjectClsid(), __uuidof(IFlgItem), hr, {message.GetString()});
    }
  }
  m_lState = stEdited;
  hr = OnBeginEdit();
  if (FAILED(hr)) m_lState = stNone;
  return hr;
}

HRESULT CComFlgObject::LeaveEdit() {
  // State goes back to read, then the lock is released. A failed release or a failing OnEndEdit
  // leaves state none.
  m_lState = stRead;
  HRESULT hr = m_lock.Release();
  if (FAILED(hr)) {
    m_lState = stNone;
    return hr;
  }
  hr = OnEndEdit();
  if (FAILED(hr)) m_lState = stNone;
  return hr;
}

STDMETHODIMP CComFlgObject::BeginEdit() {
  return FlgBoundary(L"", [&]() -> HRESULT {
    return EnterEdit();
  });
}

STDMETHODIMP CComFlgObject::EndEdit() {
  return FlgBoundary(L"", [&]() -> HRESULT {
    return LeaveEdit();
  });
}

STDMETHODIMP CComFlgObject::Check() {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    // Reset so that only errors listed during this Validate count. A Validate that succeeds but
    // listed a failing error returns the first such error.
    m_hrFirstError = S_OK;
    const HRESULT hr = Validate();
    if (FAILED(hr)) return hr;
    return FAILED(m_hrFirstError) ? m_hrFirstError : hr;
  });
}

_ConnectionPtr CComFlgObject::Connection(IFlgDataFactory* factory) const {
  // Throws for a null factory, and for a connection object that isn't an ADO _Connection.
  if (!factory) _com_issue_error(E_POINTER);
  IDispatch* raw = nullptr;
  hx::Check(factory->GetDbConnection(&raw));
  IDispatchPtr dispatch(raw, false);
  _ConnectionPtr connection(dispatch);
  if (!connection) _com_issue_error(E_NOINTERFACE);
  return connection;
}

bool CComFlgObject::ExtensionsEnabled(IFlgDataFactory* factory) const {
  // Extensions run only when they are enabled and listed and the factory answers IFlgNewKeySource,
  // which gives the key passed to them.
  if (!m_bExtensionsEnabled || m_lExtensionCount == 0 || !factory) return false;
  IFlgNewKeySourcePtr keys(factory);
  return keys != nullptr;
}

// Operation 3 insert, 4 copy, 5 update, 6 delete (the extension interface's slots).
HRESULT CComFlgObject::RunExtensions(IFlgDataFactory* factory, LONG operation) {
  _variant_t key;
  // Delete passes the object's id; the other operations take the new key from the factory.
  if (operation == 6) {
    key = m_vId;
  } else {
    IFlgNewKeySourcePtr keys(factory);
    hx::Check(keys->GetNewKey(static_cast<IFlgDataSetup*>(this), &key));
  }
  for (LONG i = 0; i < m_lExtensionCount; ++i) {
    const FlgObjectExtension& entry = m_pExtensions[i];
    IFlgObjectExtensionPtr extension(FlgCreateRunning(entry.clsid));
    // A created object that doesn't answer the extension interface is skipped.
    if (!extension) continue;
    switch (operation) {
      case 3: hx::Check(extension->OnInsert(factory, key, entry.param)); break;
      case 4: hx::Check(extension->OnCopy(factory, m_vCopySource, key, entry.param)); break;
      case 5: hx::Check(extension->OnUpdate(factory, key, entry.param)); break;
      // Any other operation number is treated as a delete.
      default: hx::Check(extension->OnDelete(factory, key, entry.param)); break;
    }
  }
  return S_OK;
}

HRESULT CComFlgObject::InTransaction(IFlgDataFactory* factory, const wchar_t* insert,
                                     const std::function<void()>& work, const std::function<void()>& failed) {
  _ConnectionPtr connection;
  // Without transactions the connection stays null, and there is no commit or rollback.
  if (m_bUseTransaction) {
    try {
      connection = Connection(factory);
      connection->BeginTrans();
    } catch (const _com_error&) {
      // A failure to begin returns before the work runs.
      return ReportErrorFormatted(GetObjectClsid(), __uuidof(IFlgItem), zephra::KD_E_TRANS_BEGIN, {insert});
    }
  }
  // Rollback failures are swallowed, so the code returned is that of the first failure.
  auto rollback = [&] {
    if (!connection) return;
    try {
      connection->RollbackTrans();
    } catch (const _com_error&) {
    }
  };
  try {
    work();
  } catch (const _com_error& e) {
    rollback();
    failed();
    return Failed(insert);
  }
  if (connection) {
    try {
      connection->CommitTrans();
    } catch (const _com_error&) {
      // A failed commit is rolled back and answered with the commit error.
      rollback();
      failed();
      return ReportErrorFormatted(GetObjectClsid(), __uuidof(IFlgItem), zephra::KD_E_TRANS_COMMIT, {insert});
    }
  }
  return S_OK;
}

STDMETHODIMP CComFlgObject::Save() {
  return FlgBoundary(kWriteError, [&]() -> HRESULT {
    if (!m_spFactory) return E_FAIL;
    // Save needs a factory and an object that is new or edited.
    if (m_lState != stNew && m_lState != stEdited) return E_FAIL;
    IFlgDataFactoryPtr factory = m_spFactory;
    // The state is kept because the work and the steps after it choose between insert and update
    // from it.
    const LONG saved = m_lState;
    const HRESULT hr = InTransaction(
        factory, kWriteError,
        [&] {
          hx::Check(saved == stNew ? factory->InsertObject(static_cast<IFlgDataSetup*>(this))
                                   : factory->UpdateObject(static_cast<IFlgDataSetup*>(this)));
          if (ExtensionsEnabled(factory)) {
            // Copy (4) when InitCopy kept a source id, otherwise insert (3) for a new object or
            // update (5). The source id is cleared afterwards, so later saves don't run the copy
            // extensions again.
            RunExtensions(factory, m_vCopySource.vt == VT_I4 ? 4 : saved == stNew ? 3 : 5);
            m_vCopySource.Clear();
          }
        },
        [&] { RunPendingNotification(); });
    if (FAILED(hr)) return hr;
    OnSaved();
    // A new object becomes read; an edited one stays edited, holding its lock.
    if (saved == stNew) m_lState = stRead;
    IFlgInstancePtr instance(factory);
    // The host refreshes its lists of this class, as inserted or updated, with the id.
    if (instance) instance->RefreshObjectType(GetObjectClsid(), saved == stNew ? kRefreshInserted : kRefreshUpdated, m_vId);
    return S_OK;
  });
}

STDMETHODIMP CComFlgObject::Delete(IFlgDataFactory* factory, VARIANT id) {
  return FlgBoundary(kDeleteError, [&]() -> HRESULT {
    // The factory is taken and the delete right checked before anything else.
    HRESULT hr = TakeFactory(factory, m_lRightDelete);
    if (FAILED(hr)) return hr;
    hx::Check(VariantCopy(&m_vId, &id));
    bool entered = false;
    // When no lock is held, the object enters editing, and takes the lock if it locks on edit.
    // `entered` records whether this call did so, so that only such a lock is left afterwards.
    if (!m_lock.IsHeld()) {
      hr = EnterEdit();
      if (FAILED(hr)) return hr;
      entered = m_lState == stEdited;
    }
    hr = InTransaction(
        factory, kDeleteError,
        [&] {
          // Extensions run before the object's rows are deleted, inside the same transaction.
          if (ExtensionsEnabled(factory)) RunExtensions(factory, 6);
          hx::Check(factory->DeleteObject(static_cast<IFlgDataSetup*>(this)));
        },
        [] {});
    // The lock is left only now that the transaction has ended: a lock row deleted inside a delete
    // that is rolled back would come back while the object counts it released.
    if (entered) LeaveEdit();
    // The host's lists are refreshed only after a successful delete.
    if (FAILED(hr)) return hr;
    IFlgInstancePtr instance(factory);
    if (instance) instance->RefreshObjectType(GetObjectClsid(), kRefreshDeleted, m_vId);
    return S_OK;
  });
}

STDMETHODIMP CComFlgObject::SetUseTransaction(LONG use) {
  // Any nonzero value turns the option on.
  m_bUseTransaction = use;
  return S_OK;
}
STDMETHODIMP CComFlgObject::SetLockOnEdit(LONG lock) {
  m_bLockOnEdit = lock;
  return S_OK;
}
STDMETHODIMP CComFlgObject::SetCheckRights(LONG check) {
  m_bCheckRights = check;
  return S_OK;
}
STDMETHODIMP CComFlgObject::SetCallbackValue(LONG value) {
  m_lCallbackValue = value;
  return S_OK;
}
STDMETHODIMP CComFlgObject::GetCallbackValue(LONG* value) {
  if (!value) return E_INVALIDARG;
  *value = m_lCallbackValue;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IFlgDataCallback

STDMETHODIMP CComFlgObject::RunPendingNotification() {
  AFX_MANAGE_STATE(m_pModuleState);
  if (!m_lPendingNotification) return S_OK;
  // Cleared before the factory is notified, so a failing notification isn't repeated.
  m_lPendingNotification = 0;
  if (!m_spFactory) return S_OK;
  return m_spFactory->NotifyObject(static_cast<IFlgDataSetup*>(this));
}

// ---------------------------------------------------------------------------------------------
// IFlgItemView

STDMETHODIMP CComFlgObject::GetWindow(LONG* hwnd) {
  if (!hwnd) return E_INVALIDARG;
  *hwnd = m_lHwnd;
  return S_OK;
}

STDMETHODIMP CComFlgObject::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

IFlgInstancePtr CComFlgObject::GetFlgInstance() {
  // The instance that a view call gave, else the factory if it answers IFlgInstance, else null.
  if (m_spInstance) return m_spInstance;
  return m_spFactory ? IFlgInstancePtr(m_spFactory) : IFlgInstancePtr();
}

// The dialog's result as the view operations answer it: OK, not confirmed (0 or Cancel), the
// framework's "not confirmed" code for 4, E_FAIL when the dialog could not be shown.
static HRESULT DialogResult(INT_PTR result) {
  switch (result) {
    case 1: return S_OK;
    case 4: return kNotConfirmed;
    case -1: return E_FAIL;
    default: return S_FALSE;
  }
}

HRESULT CComFlgObject::ShowDialog(IUnknown* window, IFlgInstance* instance, bool readOnly) {
  // The window and instance are kept for the dialog's code.
  m_spParentWnd = window;
  m_spInstance = instance;
  bool entered = false;
  // An editable view of a read object enters editing unless the lock is already held. Read-only
  // views and new objects are shown without it.
  if (!readOnly && m_lState == stRead && !m_lock.IsHeld()) {
    const HRESULT hr = EnterEdit();
    if (FAILED(hr)) return hr;
    entered = m_lState == stEdited;
  }
  // The class library's wrapper of the window object's window (none without a window object).
  CWnd* parent = CWnd::FromHandle(WindowOf(window));
  INT_PTR result = 0;
  try {
    result = ShowEditDialog(parent);
    AfterEditDialog(result, parent);
  } catch (...) {
    // An exception first leaves the editing that this call entered, then passes on.
    if (entered) LeaveEdit();
    throw;
  }
  if (entered) {
    // A failed release overrides the dialog's result.
    const HRESULT hr = LeaveEdit();
    if (FAILED(hr)) return hr;
  }
  return DialogResult(result);
}

STDMETHODIMP CComFlgObject::ShowReadOnly(IUnknown* window, IFlgInstance* instance) {
  return FlgBoundary(L"", [&]() -> HRESULT {
    if (!instance) return E_INVALIDARG;
    m_spParentWnd = window;
    // The read-only view checks the view right. The editable Show checks the edit right only
    // inside EnterEdit.
    const HRESULT hr = CheckRight(instance, m_lRightView);
    if (FAILED(hr)) return hr;
    return ShowDialog(window, instance, true);
  });
}

STDMETHODIMP CComFlgObject::Show(IUnknown* window, IFlgInstance* instance) {
  return FlgBoundary(L"", [&]() -> HRESULT {
    if (!instance) return E_INVALIDARG;
    return ShowDialog(window, instance, false);
  });
}

STDMETHODIMP CComFlgObject::ShowDelete(IUnknown* window, IFlgInstance* instance) {
  return FlgBoundary(kDeleteError, [&]() -> HRESULT {
    if (!instance) return E_INVALIDARG;
    m_spParentWnd = window;
    m_spInstance = instance;
    const HRESULT hr = CheckRight(instance, m_lRightDelete);
    if (FAILED(hr)) return hr;
    // Any answer but Yes returns S_FALSE and deletes nothing.
    if (ConfirmDelete() != IDYES) return S_FALSE;
    // The kept factory, or else the instance used as a factory.
    IFlgDataFactoryPtr factory = m_spFactory ? m_spFactory : IFlgDataFactoryPtr(instance);
    if (!factory) return E_FAIL;
    return Delete(factory, m_vId);
  });
}

STDMETHODIMP CComFlgObject::ShowExtra(IUnknown* window, IFlgInstance* instance) {
  return FlgBoundary(nullptr, [&]() -> HRESULT {
    if (!instance) return E_INVALIDARG;
    m_spParentWnd = window;
    m_spInstance = instance;
    const HRESULT hr = CheckRight(instance, m_lRightExtra);
    if (FAILED(hr)) return hr;
    // Once the right check passes, the extra view answers E_NOTIMPL.
    return E_NOTIMPL;
  });
}

// ---------------------------------------------------------------------------------------------
// IFlgText

STDMETHODIMP CComFlgObject::GetSql(VARIANT, VARIANT, VARIANT, VARIANT, BSTR* sql) {
  // The default has no SQL and returns null with S_OK, which GetLong treats as the value 0.
  if (!sql) return E_INVALIDARG;
  *sql = nullptr;
  return S_OK;
}

STDMETHODIMP CComFlgObject::GetLong(VARIANT a, VARIANT b, VARIANT c, VARIANT d, IFlgDataFactory* factory,
                                    LONG* value) {
  return FlgBoundary(kReadError, [&]() -> HRESULT {
    if (!factory || !value) return E_INVALIDARG;
    *value = 0;
    BSTR raw = nullptr;
    HRESULT hr = GetSql(a, b, c, d, &raw);
    // Owns the SQL before the failure check, so it is freed on every path.
    _bstr_t sql(raw, false);
    if (FAILED(hr)) return hr;
    if (!sql.length()) return S_OK;
    _RecordsetPtr rs = Connection(factory)->Execute(sql, nullptr, adCmdText);
    // When there are no rows or the result is closed, the value stays 0.
    if (!rs || rs->GetState() == adStateClosed || rs->GetadoEOF()) return S_OK;
    *value = static_cast<LONG>(rs->GetFields()->GetItem(_variant_t(LONG{0}))->GetValue());
    return S_OK;
  });
}
