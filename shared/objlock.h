#pragma once
// The lock of one database object between workstations: a row of kd_blokada. Inserting the row
// for a key takes the lock (the table's key refuses a second row), deleting it releases it. The
// object that needs the lock owns it; the destructor releases what it still holds.
//
// The lock of a job (kJob: the synchronisations', object type 726) also knows a row that a job of
// this workstation left behind when it ended without releasing it (killed, a crash, a lost
// connection): while it holds its row, the lock holds a lock of this machine named by the
// database and the key (platform/files/machine_lock.h), which the system lets go of when the
// process ends however it ends. A row of this workstation met while nobody on this machine holds
// that lock is left over: the lock removes it and takes the key (LeftOverUser names the row's
// user, for the job to warn). Two jobs of one workstation still refuse each other, and rows of
// other workstations are never removed. Object locks (kObject, data objects open for editing)
// work as they always did.
#include <memory>

#include "framework/zephra.h"

namespace platform::files {
class MachineLock;
}

class CHxObjectLock {
 public:
  enum Kind { kObject, kJob };
  // `errorCode` is what a refusal returns; every user in the system passes 0x80040F19.
  explicit CHxObjectLock(HRESULT errorCode, Kind kind = kObject);
  ~CHxObjectLock();
  CHxObjectLock(const CHxObjectLock&) = delete;
  CHxObjectLock& operator=(const CHxObjectLock&) = delete;

  // Takes the lock of (obtype, obid, obextra) on the factory's connection for this computer and
  // the factory's current user. 0 when the lock is held afterwards; the error code when another
  // workstation holds the key (GetErrorMessage then explains it, in the program's words); the
  // HRESULT of any other failure of the insert. Raises E_POINTER for a null factory and the
  // failures of the connection and user requests; nothing is inserted then.
  HRESULT Acquire(IFlgDataFactory* factory, LONG obtype, LONG obid, LONG obextra);
  // The test-and-set itself on `connection`; 0 at once when the lock is already held.
  HRESULT LockRow(_ConnectionPtr connection, const wchar_t* workstation, const wchar_t* userName, LONG obtype,
                  LONG obid, LONG obextra);
  // Deletes the row when held. 0 on success or when nothing is held; a failed delete returns its
  // HRESULT (its error information on the thread) and the lock stays held, so that the
  // destructor tries again.
  HRESULT Release();
  // The text that explains the last refusal ("Nie można zablokować obiektu." until one).
  CString GetErrorMessage() const { return m_message; }
  // Whether this object holds its row.
  bool IsHeld() const { return m_held != 0; }
  // A job's lock: whether the last LockRow removed a row of this workstation left behind before
  // it took the key, and the user that row named.
  bool RemovedLeftOver() const { return m_removedLeftOver; }
  CString LeftOverUser() const { return m_leftOverUser; }
  // What the job warns of such a removal (its log and the screen); empty when none was removed.
  CString LeftOverWarning() const;

 private:
  // The row of the key left behind by a job of this workstation, when there is one (the job lock
  // of this machine is held, so no living job of this machine holds the row): removed, true.
  bool RemoveLeftOver();
  HRESULT InsertRow();
  // After taking a free row while another process of this machine held the job's machine lock:
  // waits a moment for it (true when taken, false when that process keeps it).
  bool AwaitMachineLock();

  _ConnectionPtr m_connection;
  LONG m_obtype = 0;
  LONG m_obid = 0;
  LONG m_obextra = 0;
  _bstr_t m_workstation;
  _bstr_t m_userName;
  LONG m_held = 0;
  CString m_message;
  HRESULT m_errorCode;
  Kind m_kind;
  std::unique_ptr<platform::files::MachineLock> m_machineLock;  // a job's, while it holds its row
  bool m_removedLeftOver = false;
  CString m_leftOverUser;
};
