/*
 * Names, creates and loads the per-database working copy of the reference site's data.
 * ReferenceSiteCopy derives the copy's path from the database's files base. MakeReferenceSiteCopy
 * copies the data file built into the program there, but only when VANTOR_REFERENCE_SITE_DATA is
 * defined. LoadReferenceSite first ensures the copy exists, then creates the reference connector
 * and makes it load that copy. Builds without these macros return false or E_NOTIMPL instead.
 */
#include "host/commands/reference_site.h"

#include <filesystem>
#include <system_error>

#include "host/command.h"
#include "host/host.h"
#include "platform/base/userdirs.h"
#ifdef VANTOR_REFERENCE_CONNECTOR_LIBRARY
#include "testing/site_connector/reference_connector.h"
#endif

namespace host {

// With the connector library, the suffix comes from its constant; otherwise a fixed
// ".reference-site.json" suffix is used.
std::wstring ReferenceSiteCopy(const std::wstring& database) {
#ifdef VANTOR_REFERENCE_CONNECTOR_LIBRARY
  return DatabaseFilesBase(database) + L"." + kReferenceSiteDataFile;
#else
  return DatabaseFilesBase(database) + L".reference-site.json";
#endif
}

bool MakeReferenceSiteCopy(const std::wstring& database, bool replace) {
#ifdef VANTOR_REFERENCE_SITE_DATA
  namespace fs = std::filesystem;
  const fs::path copy(ReferenceSiteCopy(database));
  std::error_code error;
  // When replace is false, an existing copy is kept; if the existence check itself fails, exists
  // returns false and the copy is attempted.
  if (!replace && fs::exists(copy, error)) return true;
  platform::userdirs::MakeOwnFolders(copy.parent_path().string());  // the folder of a database on a server
  // overwrite_existing is needed because replace true arrives here with the copy still present.
  fs::copy_file(fs::path(VANTOR_REFERENCE_SITE_DATA), copy, fs::copy_options::overwrite_existing, error);
  if (!error) return true;
  Write(stderr, L"vantor: nie można utworzyć pliku danych serwisu wzorcowego " + copy.wstring() + L" (" +
                    FileErrorText(error.value()) + L")\n");
  return false;
#else
  (void)database;
  (void)replace;
  return false;
#endif
}

HRESULT LoadReferenceSite(const std::wstring& database) {
#ifdef VANTOR_REFERENCE_CONNECTOR_LIBRARY
  // Without its copy the site cannot be reached: the connector is pointed at it all the same.
  MakeReferenceSiteCopy(database, false);
  const std::wstring copy = ReferenceSiteCopy(database);
  IReferenceConnectorControl* raw = nullptr;
  // The interface pointer is wrapped with false, so the smart pointer takes the reference
  // CoCreateInstance gave without another AddRef.
  HRESULT hr = CoCreateInstance(CLSID_ReferenceConnector, nullptr, CLSCTX_ALL, __uuidof(IReferenceConnectorControl),
                                reinterpret_cast<void**>(&raw));
  IReferenceConnectorControlPtr control(raw, false);
  // LoadSiteData runs only if creation succeeded; a failure at either step is reported and
  // returned.
  if (SUCCEEDED(hr)) hr = control->LoadSiteData(_bstr_t(copy.c_str()));
  if (FAILED(hr)) ReportFailure(L"nie można wczytać danych serwisu wzorcowego " + copy, hr);
  return hr;
#else
  (void)database;
  return E_NOTIMPL;
#endif
}

}  // namespace host
