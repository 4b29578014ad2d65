// Error and Errors: the provider errors of a connection's last failure.
#include "platform/ado/objects_internal.h"
#include "platform/com/boundary.h"

namespace platform::ado {

// Holds its own copy of one DbError. Number reports the stored HRESULT, NativeError the native
// code, and every error reports an empty help file and help context 0.
class ErrorImpl final : public ComObject<::Error> {
 public:
  explicit ErrorImpl(DbError e) : e_(std::move(e)) {}
  STDMETHODIMP get_Number(LONG* pl) override { return PutOut(pl, static_cast<LONG>(e_.hr)); }
  STDMETHODIMP get_Source(BSTR* b) override { return PutBstr(b, e_.source); }
  STDMETHODIMP get_Description(BSTR* b) override { return PutBstr(b, e_.description); }
  STDMETHODIMP get_HelpFile(BSTR* b) override { return PutBstr(b, L""); }
  STDMETHODIMP get_HelpContext(LONG* pl) override { return PutOut(pl, LONG{0}); }
  STDMETHODIMP get_SQLState(BSTR* b) override { return PutBstr(b, e_.sqlState); }
  STDMETHODIMP get_NativeError(LONG* pl) override { return PutOut(pl, e_.native); }

 private:
  DbError e_;
};

class ErrorsImpl final : public ComObject<::Errors> {
 public:
  // The vector is shared with the code that made this collection. Clear empties that same vector,
  // and Count and Item see rows added to it after this object was made.
  explicit ErrorsImpl(std::shared_ptr<std::vector<DbError>> list) : list_(std::move(list)) {}
  STDMETHODIMP get_Count(LONG* c) override { return PutOut(c, static_cast<LONG>(list_->size())); }
  STDMETHODIMP get_Item(VARIANT index, ::Error** out) override {
    return AdoBoundary(__uuidof(::Errors), nullptr, [&]() -> HRESULT {
      if (!out) return E_POINTER;
      // ItemIndex resolves the variant to a position below the list size. The lambda names
      // position k by its decimal text, so "0" and 0 reach the same error.
      std::size_t i = ItemIndex(index, list_->size(), [&](std::size_t k) { return std::to_wstring(k); });
      *out = (new ErrorImpl((*list_)[i]))->Interface();
      return S_OK;
    });
  }
  STDMETHODIMP raw_Clear() override {
    list_->clear();
    return S_OK;
  }
  // Refresh leaves the list as it is.
  STDMETHODIMP raw_Refresh() override { return S_OK; }

 private:
  std::shared_ptr<std::vector<DbError>> list_;
};

::Errors* NewErrors(std::shared_ptr<std::vector<DbError>> list) {
  return (new ErrorsImpl(std::move(list)))->Interface();
}

}  // namespace platform::ado
