// The registry store: a tree of keys and values kept in one text file.
//
// File form (UTF-8, one record a line):
//   vantor-registry 1
//   K HKEY_CURRENT_USER\Software\Vantor        a key (components escaped)
//   V <type> =<name> s:<text> | d:<number> | x:<hex>   a value of the key above
// Bytes below 0x21, 0x7F, '%' and '\' in names and texts are written as %XX.
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/base/casefold.h"
#include "platform/base/userdirs.h"
#include "platform/base/utf8.h"

namespace {

// ---- names ----

std::wstring Fold(std::wstring_view s) {
  // Folds each character on its own through the casefold table, so the result has the same length
  // as the input; every lookup of a key or value name compares folded forms, which makes names
  // match regardless of case.
  std::wstring out(s);
  for (auto& c : out) c = platform::casefold::Fold(c);
  return out;
}

// The name keeps the spelling it was first set with; data holds raw bytes, and for the string
// types these are wchar_t units as the caller passed them.
struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::wstring name;
  // Keyed by folded name, so two names differing only in case share one slot, and enumeration and
  // saving follow folded-name order, not insertion order; the Key itself keeps its original
  // spelling in name.
  std::map<std::wstring, std::unique_ptr<Key>> subkeys;  // by folded name
  std::vector<Value> values;                             // in the order first set

  // Returns null when no subkey folds to the same name.
  Key* Sub(const std::wstring& n) {
    auto it = subkeys.find(Fold(n));
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  // Linear scan that folds every stored name for each comparison; the pointer returned points into
  // values and is invalidated by any later push_back or erase on that vector.
  Value* FindValue(const std::wstring& n) {
    std::wstring f = Fold(n);
    for (auto& v : values) {
      if (Fold(v.name) == f) return &v;
    }
    return nullptr;
  }
};

// The store file's first line.
constexpr char kHeader[] = "vantor-registry 1";

// Slots are indexed by a root handle's offset from HKEY_CLASSES_ROOT, so the order of kRootNames
// must match the handles' order. The slot without a name is never written, never accepted by
// Parse, and RootIndex rejects its handle.
constexpr int kRoots = 6;
const wchar_t* const kRootNames[kRoots] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE",
                                           L"HKEY_USERS", nullptr, L"HKEY_CURRENT_CONFIG"};

// One Key per root slot; a root Key's own name stays empty.
struct Tree {
  Key roots[kRoots];
};

// An open key: a root and a path, resolved on every call.
struct OpenKey {
  // root indexes Tree::roots and path holds subkey names as the caller spelled them. Because
  // nothing points into the tree, a handle whose key was deleted resolves to null and yields
  // ERROR_KEY_DELETED instead of dangling.
  int root;
  std::vector<std::wstring> path;
};

// ---- escaping ----

std::string Escape(std::wstring_view text) {
  // Escaping works on the UTF-8 bytes, so bytes of multi-byte characters (all 0x80 or above) pass
  // through unchanged. Example: "a b%" becomes "a%20b%25".
  std::string utf8 = platform::utf8::FromWide(text);
  std::string out;
  for (unsigned char c : utf8) {
    // Escaping space, backslash and control bytes keeps a name or text free of the separators the
    // file relies on: the space between fields of a V line, the backslash between key components,
    // and the newline ending each record.
    if (c < 0x21 || c == 0x7F || c == '%' || c == '\\') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Accepts only uppercase hex digits, which is what Escape writes, so "%4a" fails, as does a '%'
// with fewer than two characters after it; all other bytes are copied as they are and the whole
// buffer is then converted from UTF-8.
bool Unescape(std::string_view text, std::wstring* out) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // For "%4" (size 2, i = 0), i + 2 is 2, not below the size, so the truncated escape is
      // refused.
      if (i + 2 >= text.size()) return false;
      auto hex = [](char h) { return h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1; };
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  *out = platform::utf8::ToWide(bytes);
  return true;
}

// REG_SZ-like data that is a whole number of valid characters is written as text.
bool DataAsText(const Value& v, std::wstring* text) {
  // Only the three string types qualify, and only when the data is a whole number of wchar_t
  // units; a 5-byte REG_SZ, for instance, fails here and goes out in the x: form so that no byte
  // is lost.
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ && v.type != REG_MULTI_SZ) return false;
  if (v.data.size() % sizeof(wchar_t)) return false;
  text->resize(v.data.size() / sizeof(wchar_t));
  if (!v.data.empty()) std::memcpy(text->data(), v.data.data(), v.data.size());
  for (wchar_t c : *text) {
    auto cp = static_cast<std::uint32_t>(c);
    // Any unit above 0x10FFFF or in the surrogate range makes the data go out as hex instead of as
    // text.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  }
  return true;
}

// Depth first. A K line is written for every non-root key (its path contains a backslash), so
// empty keys persist; a root gets one only when it has values. Each K line carries the full path,
// so a root without a line still has its subkeys placed correctly.
void WriteKey(std::ostream& out, const Key& key, const std::string& path) {
  if (!key.values.empty() || path.find('\\') != std::string::npos) out << "K " << path << '\n';
  for (const auto& v : key.values) {
    // The type is written in decimal and the name right after '='; the default value has an empty
    // name, so a REG_DWORD 5 default becomes "V 4 = d:5".
    out << "V " << v.type << " =" << Escape(v.name) << ' ';
    std::wstring text;
    if (DataAsText(v, &text)) {
      out << "s:" << Escape(text);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
      DWORD d;
      // Copied rather than cast to avoid alignment assumptions; the number is read in host byte
      // order and ParseValue stores it back the same way.
      std::memcpy(&d, v.data.data(), 4);
      out << "d:" << d;
    } else {
      out << "x:";
      char buf[3];
      for (BYTE b : v.data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out << buf;
      }
    }
    out << '\n';
  }
  // Each component is escaped, so no backslash in a name can be mistaken for a separator when
  // Parse splits the path.
  for (const auto& [folded, sub] : key.subkeys) WriteKey(out, *sub, path + "\\" + Escape(sub->name));
}

// The header line comes first; KindOfText and Parse both depend on it.
std::string Serialize(const Tree& tree) {
  std::ostringstream out;
  out << kHeader << '\n';
  for (int r = 0; r < kRoots; ++r) {
    if (kRootNames[r]) WriteKey(out, tree.roots[r], platform::utf8::FromWide(kRootNames[r]));
  }
  return out.str();
}

// p1 is the space after the type and p2 the space after the name; since Escape never leaves a
// space in a name, the first space after p1 ends it. Example "V 1 =a s:b": p1 = 3, p2 = 6, type
// "1", name "a", kind 's', payload "b".
bool ParseValue(const std::string& line, Value* v) {
  // V <type> =<name> <kind>:<payload>
  std::size_t p1 = line.find(' ', 2);
  // The '=' must follow p1 immediately, and at p2 + 2 there must be the ':' that makes the kind
  // exactly one character.
  if (p1 == std::string::npos || line.size() < p1 + 2 || line[p1 + 1] != '=') return false;
  std::size_t p2 = line.find(' ', p1 + 1);
  if (p2 == std::string::npos || line.size() < p2 + 3 || line[p2 + 2] != ':') return false;
  char* end = nullptr;
  std::string typeText = line.substr(2, p1 - 2);
  unsigned long type = std::strtoul(typeText.c_str(), &end, 10);
  // An empty type or trailing characters after the digits fail the line.
  if (typeText.empty() || *end) return false;
  v->type = static_cast<DWORD>(type);
  if (!Unescape(std::string_view(line).substr(p1 + 2, p2 - p1 - 2), &v->name)) return false;
  char kind = line[p2 + 1];
  std::string_view payload = std::string_view(line).substr(p2 + 3);
  v->data.clear();
  if (kind == 's') {
    std::wstring text;
    if (!Unescape(payload, &text)) return false;
    // The text is stored as wchar_t units with no terminator added; a terminator is present only
    // if the file held it escaped as %00.
    v->data.resize(text.size() * sizeof(wchar_t));
    if (!text.empty()) std::memcpy(v->data.data(), text.data(), v->data.size());
  } else if (kind == 'd') {
    std::string num(payload);
    unsigned long long d = std::strtoull(num.c_str(), &end, 10);
    // Values beyond 32 bits fail instead of being truncated.
    if (num.empty() || *end || d > 0xFFFFFFFFull) return false;
    auto dw = static_cast<DWORD>(d);
    v->data.resize(4);
    std::memcpy(v->data.data(), &dw, 4);
  } else if (kind == 'x') {
    // Each pair is also checked with isxdigit because strtoul alone would accept a leading space
    // or sign, such as " F" or "+1".
    if (payload.size() % 2) return false;
    for (std::size_t i = 0; i < payload.size(); i += 2) {
      std::string byte(payload.substr(i, 2));
      unsigned long b = std::strtoul(byte.c_str(), &end, 16);
      if (*end || !std::isxdigit(static_cast<unsigned char>(byte[0])) || !std::isxdigit(static_cast<unsigned char>(byte[1]))) return false;
      v->data.push_back(static_cast<BYTE>(b));
    }
  } else {
    return false;
  }
  return true;
}

// The header must match exactly. A K line makes its key current, creating any missing components,
// and each V line attaches to the current key. Any other non-empty line fails the whole parse,
// which Refresh treats as a damaged store. A repeated value name replaces the earlier one in its
// position.
bool Parse(const std::string& text, Tree* tree) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.rfind("K ", 0) == 0) {
      std::string path = line.substr(2);
      std::vector<std::string> parts;
      std::size_t start = 0;
      for (;;) {
        std::size_t bs = path.find('\\', start);
        // "HKEY_CURRENT_USER\A\B" splits into the root name, "A" and "B"; escaped components hold
        // no raw backslash.
        parts.push_back(path.substr(start, bs == std::string::npos ? std::string::npos : bs - start));
        if (bs == std::string::npos) break;
        start = bs + 1;
      }
      int root = -1;
      for (int r = 0; r < kRoots; ++r) {
        // The root name must match exactly, case included, and is not unescaped.
        if (kRootNames[r] && platform::utf8::FromWide(kRootNames[r]) == parts[0]) root = r;
      }
      if (root < 0) return false;
      current = &tree->roots[root];
      for (std::size_t i = 1; i < parts.size(); ++i) {
        std::wstring name;
        // Only names the API can open again: not empty, at most 255 characters, no separator
        // and no NUL.
        if (!Unescape(parts[i], &name) || name.empty() || name.size() > 255 ||
            name.find_first_of(std::wstring_view(L"\\\0", 2)) != std::wstring::npos)
          return false;
        // operator[] inserts an empty slot that is filled only if absent, so a repeated K path, or
        // one differing only in case, reuses the first key and its spelling.
        auto& slot = current->subkeys[Fold(name)];
        if (!slot) {
          slot = std::make_unique<Key>();
          slot->name = name;
        }
        current = slot.get();
      }
    } else if (line.rfind("V ", 0) == 0) {
      // A V line before any K line has no key to attach to.
      if (!current) return false;
      Value v;
      if (!ParseValue(line, &v)) return false;
      if (Value* existing = current->FindValue(v.name)) {
        *existing = std::move(v);
      } else {
        current->values.push_back(std::move(v));
      }
    } else {
      return false;
    }
  }
  return true;
}

// ---- the store ----

struct Signature {
  // A save replaces the file by rename, giving it a new inode, so comparing this against the last
  // seen signature tells whether another process saved since. Two failed stats compare equal,
  // since every other field stays zero.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const Signature& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Signature SignatureOf(const std::string& path) {
  Signature s;
  struct stat st;
  // When stat fails the default signature, with exists false, is returned.
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

using platform::registry::StoreFileKind;

// Reads the store file without waiting and without reading past the bound: only a regular file
// is opened (a folder, FIFO, device or socket never is), and of it at most `limit` bytes. The
// kind of file, and what was read of it.
StoreFileKind ReadStoreFile(const std::string& path, std::size_t limit, std::string* text) {
  // The result is cleared first so every return path leaves only what was read by this call.
  text->clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? StoreFileKind::Missing : StoreFileKind::Unreadable;
  if (!S_ISREG(st.st_mode)) return StoreFileKind::NotRegular;
  // O_NONBLOCK keeps the open from waiting if the path turned into a FIFO after the stat; the
  // fstat below re-checks the type on the descriptor actually opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? StoreFileKind::Missing : StoreFileKind::Unreadable;
  StoreFileKind kind = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? StoreFileKind::Store : StoreFileKind::NotRegular;
  char buffer[65536];
  // Reading stops at limit bytes; Refresh passes kMaxStoreBytes + 1 so that an oversized file
  // shows as longer than the maximum.
  while (kind == StoreFileKind::Store && text->size() < limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text->size()));
    // An interrupted read is retried; any other error marks the file Unreadable, and a zero read
    // means end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) kind = StoreFileKind::Unreadable;
    if (n <= 0) break;
    text->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return kind;
}

// What a regular file's first bytes make it: the store (empty, or begun by the store's header
// line), or a file of something else.
StoreFileKind KindOfText(const std::string& text) {
  // header is the header's length without the terminating NUL.
  const std::size_t header = sizeof kHeader - 1;
  if (text.empty()) return StoreFileKind::Store;
  // The header must be followed by a newline or by nothing; "vantor-registry 10" is NotStore
  // because the byte after the header is '0'.
  if (text.compare(0, header, kHeader) == 0 && (text.size() == header || text[header] == '\n'))
    return StoreFileKind::Store;
  return StoreFileKind::NotStore;
}

// "/a/b" gives "/a", "/b" gives "/", and a name without a slash gives ".".
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

class Store {
 public:
  // Recursive mutex held across each Read and Write, callbacks included; it also guards handles,
  // which Describe, NewHandle and RegCloseKey reach.
  std::recursive_mutex mutex;
  // Every OpenKey allocated by NewHandle, until RegCloseKey deletes it; a handle value not in this
  // set is rejected by Describe.
  std::set<OpenKey*> handles;

  // loaded_ false makes the next Read or Write read the new file; resetting both flags lets that
  // file's problems be reported again.
  void SetFile(const std::string& path) {
    std::lock_guard lock(mutex);
    CloseLock();
    memory_ = false;
    file_ = path.empty() ? platform::registry::DefaultStoreFile() : path;
    loaded_ = false;
    reportedBad_ = reportedRefused_ = false;
    tree_ = std::make_unique<Tree>();
  }
  // Nothing is read or saved: Read and Write act on the tree alone, and no lock file is made.
  void SetMemory() {
    std::lock_guard lock(mutex);
    CloseLock();
    memory_ = true;
    file_.clear();
    loaded_ = true;
    tree_ = std::make_unique<Tree>();
  }
  std::string File() {
    std::lock_guard lock(mutex);
    EnsureConfigured();
    // The memory store reports an empty path.
    return memory_ ? std::string() : file_;
  }

  // Runs f(tree) under the shared lock with the newest contents.
  template <class F>
  LSTATUS Read(F f) {
    // The mutex serializes threads of this process; FileLock below serializes processes.
    std::lock_guard lock(mutex);
    EnsureConfigured();
    if (memory_) return f(*tree_);
    // A save replaces the file whole (a rename): while the file is the one read last, the copy in
    // memory is its contents, without taking the lock.
    if (loaded_ && SignatureOf(file_) == sig_) return f(*tree_);
    // A file that is no store is read as an empty one, with no lock file made beside it.
    if (!Usable()) return f(*tree_);
    // The shared lock keeps a writer from renaming a new file in while Refresh reads.
    FileLock fl(this, LOCK_SH);
    Refresh(false);
    return f(*tree_);
  }

  // Runs f(tree, changed) under the exclusive lock and saves when f changed something.
  template <class F>
  LSTATUS Write(F f) {
    // Same mutex and configuration steps as Read, but with the exclusive lock and saving.
    std::lock_guard lock(mutex);
    EnsureConfigured();
    bool changed = false;
    if (memory_) return f(*tree_, changed);
    // A file that is no store is never replaced, nor is anything made beside it.
    if (!Usable()) return ERROR_ACCESS_DENIED;
    // The lock file lives in the same folder as the store, so the folder must exist before
    // FileLock opens it.
    if (!platform::userdirs::MakeOwnFolders(DirectoryOf(file_))) return ERROR_CANTWRITE;
    FileLock fl(this, LOCK_EX);
    // Refresh(true) also moves a damaged store aside before the change is applied to an empty
    // tree.
    if (!Refresh(true)) return ERROR_ACCESS_DENIED;
    LSTATUS st = f(*tree_, changed);
    // Saved only when f reported a change; a failed save replaces f's status with ERROR_CANTWRITE.
    if (changed && !Save()) {
      loaded_ = false;  // drop the unsaved change: the next call re-reads the file
      return ERROR_CANTWRITE;
    }
    return st;
  }

 private:
  struct FileLock {
    FileLock(Store* s, int op) : store(s) {
      // A descriptor inherited through fork shares its lock with the parent: open our own.
      if (store->lockFd_ >= 0 && store->lockPid_ != ::getpid()) store->CloseLock();
      if (store->lockFd_ < 0) {
        std::string lockPath = store->file_ + ".lock";
        store->lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        store->lockPid_ = ::getpid();
      }
      if (store->lockFd_ >= 0) {
        // Retries only when interrupted; any other failure leaves the call running unlocked.
        while (::flock(store->lockFd_, op) != 0 && errno == EINTR) {
        }
      }
    }
    // Unlocks but keeps the descriptor open for the next call.
    ~FileLock() {
      if (store->lockFd_ >= 0) ::flock(store->lockFd_, LOCK_UN);
    }
    Store* store;
  };

  // Used when neither SetFile nor SetMemory was called first: the default file with an empty, not
  // yet loaded tree.
  void EnsureConfigured() {
    if (!tree_) {
      file_ = platform::registry::DefaultStoreFile();
      tree_ = std::make_unique<Tree>();
    }
  }
  void CloseLock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  // Whether the file may hold the store: it is missing, or a regular file that is empty or begins
  // with the store's header (its first line alone is read). When it may not, the copy in memory
  // is emptied and the refusal told once.
  bool Usable() {
    // Reads sizeof kHeader bytes, one more than the header, just enough for KindOfText to see
    // whether a newline follows it.
    std::string head;
    StoreFileKind kind = ReadStoreFile(file_, sizeof kHeader, &head);
    if (kind == StoreFileKind::Store) kind = KindOfText(head);
    if (kind == StoreFileKind::Missing || kind == StoreFileKind::Store) return true;
    Refuse(kind);
    return false;
  }

  // Empties the in-memory copy and marks it unloaded each time, but prints the stderr message
  // chosen by kind only once per SetFile.
  void Refuse(StoreFileKind kind) {
    tree_ = std::make_unique<Tree>();
    loaded_ = false;
    if (reportedRefused_) return;
    reportedRefused_ = true;
    if (kind == StoreFileKind::NotRegular)
      std::fprintf(stderr, "rejestr: %s nie jest zwykłym plikiem; rejestr pozostaje pusty i nie jest zapisywany\n",
                   file_.c_str());
    else if (kind == StoreFileKind::NotStore)
      std::fprintf(stderr, "rejestr: plik %s nie jest plikiem rejestru; pozostaje bez zmian, a rejestr pusty\n",
                   file_.c_str());
    else
      std::fprintf(stderr, "rejestr: nie można odczytać pliku %s; rejestr pozostaje pusty i nie jest zapisywany\n",
                   file_.c_str());
  }

  // Brings the copy in memory up to the file. False when the file is no store (any more): nothing
  // may be written then.
  bool Refresh(bool writing) {
    // Returns at once when the loaded copy still matches the file's signature; otherwise reads up
    // to one byte past the maximum into a fresh tree.
    Signature now = SignatureOf(file_);
    if (loaded_ && now == sig_) return true;
    auto fresh = std::make_unique<Tree>();
    std::string text;
    StoreFileKind kind = ReadStoreFile(file_, platform::registry::kMaxStoreBytes + 1, &text);
    // On a read with an earlier load the old copy is kept; on a write an unreadable file goes on
    // to Refuse, so the write is denied.
    if (kind == StoreFileKind::Unreadable && !writing && loaded_) return true;  // unreadable for now: keep what we had
    if (kind == StoreFileKind::Store) kind = KindOfText(text);
    // Missing counts as an empty store; NotRegular, NotStore and Unreadable are refused.
    if (kind != StoreFileKind::Missing && kind != StoreFileKind::Store) {
      Refuse(kind);
      return false;
    }
    // Either a file over kMaxStoreBytes or a parse failure makes the store damaged; an empty file
    // parses as an empty tree without calling Parse.
    if (!text.empty() && (text.size() > platform::registry::kMaxStoreBytes || !Parse(text, fresh.get()))) {
      // A damaged store (its header, then what cannot be read) is kept beside the new one, never
      // overwritten.
      if (writing) {
        // An earlier damaged copy is not replaced: the next free name is taken.
        std::string aside = file_ + ".bad";
        struct stat taken;
        // Tries ".bad", then ".bad.1", ".bad.2" and so on; lstat makes a dangling symlink count as
        // taken.
        for (int n = 1; ::lstat(aside.c_str(), &taken) == 0; ++n) aside = file_ + ".bad." + std::to_string(n);
        std::fprintf(stderr, "rejestr: plik %s jest uszkodzony; zachowano go jako %s i zaczęto nowy rejestr\n",
                     file_.c_str(), aside.c_str());
        ::rename(file_.c_str(), aside.c_str());
        // The store is now gone, so its signature is that of a missing file, and the write starts
        // from the empty tree set below.
        now = SignatureOf(file_);
      } else {
        if (!reportedBad_) {
          std::fprintf(stderr, "rejestr: plik %s jest uszkodzony; odczytano go jako pusty\n", file_.c_str());
          reportedBad_ = true;
        }
        // Not marked loaded: the next write sees the damage again and moves the file aside.
        tree_ = std::make_unique<Tree>();
        loaded_ = false;
        return true;
      }
      // Discards whatever Parse built before it failed.
      fresh = std::make_unique<Tree>();
    }
    tree_ = std::move(fresh);
    // Records the signature of the file just read, so later calls skip rereading until it changes.
    sig_ = now;
    loaded_ = true;
    return true;
  }

  // Writes the whole tree to a pid-named temporary file beside the store, then renames it over the
  // store so that readers only ever see a complete file.
  bool Save() {
    std::string text = Serialize(*tree_);
    // A file over the limit would be refused as damaged by Refresh on the next read.
    if (text.size() > platform::registry::kMaxStoreBytes) return false;  // it could never be read back
    std::string tmp = file_ + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left) {
      // A zero-byte write counts as failure so the loop cannot spin forever.
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // close errors are checked too, since a write error may show only there.
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return false;
    }
    // Taking the new signature lets the next Read use the in-memory copy without rereading the
    // file just written.
    sig_ = SignatureOf(file_);
    return true;
  }

  bool memory_ = false;
  bool loaded_ = false;
  bool reportedBad_ = false;
  bool reportedRefused_ = false;
  std::string file_;
  std::unique_ptr<Tree> tree_;
  Signature sig_;
  int lockFd_ = -1;
  pid_t lockPid_ = 0;
};

Store& TheStore() {
  // Allocated once and never deleted, so it stays usable during static destruction.
  static auto* store = new Store;
  return *store;
}

// ---- handles and paths ----

int RootIndex(HKEY h) {
  // A root handle is HKEY_CLASSES_ROOT plus its slot index; offsets beyond the last slot or of the
  // unnamed slot give -1.
  auto v = reinterpret_cast<ULONG_PTR>(h);
  auto base = reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT);
  if (v >= base && v < base + kRoots && kRootNames[v - base]) return static_cast<int>(v - base);
  return -1;
}

constexpr int kClassesRoot = 0;
constexpr int kLocalMachine = 2;

// The open key behind a handle (predefined roots included); false for a bad handle.
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes: those path parts go to *prefix.
bool Describe(HKEY h, OpenKey* out, std::vector<std::wstring>* prefix) {
  // The prefix is cleared so that a handle which is not HKEY_CLASSES_ROOT adds nothing.
  prefix->clear();
  int root = RootIndex(h);
  if (root >= 0) {
    out->root = root;
    out->path.clear();
    if (root == kClassesRoot) {
      // HKEY_CLASSES_ROOT has no tree of its own: its keys are read and written under
      // HKEY_LOCAL_MACHINE.
      out->root = kLocalMachine;
      *prefix = {L"Software", L"Classes"};
    }
    return true;
  }
  auto* k = reinterpret_cast<OpenKey*>(h);
  auto& handles = TheStore().handles;
  // The pointer is looked up in the set before being dereferenced; null and closed handles are
  // rejected.
  if (!h || handles.find(k) == handles.end()) return false;
  *out = *k;
  return true;
}

// Appends to parts, after any prefix Describe put there. Empty components are skipped, so "a\\b"
// and "\a\b\" both give "a" and "b"; a null sub adds nothing, and a component over 255 characters
// fails.
bool Split(LPCWSTR sub, std::vector<std::wstring>* parts) {
  if (!sub) return true;
  std::wstring_view s(sub);
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t bs = s.find(L'\\', start);
    std::wstring_view part = s.substr(start, bs == std::wstring_view::npos ? std::wstring_view::npos : bs - start);
    if (!part.empty()) {
      if (part.size() > 255) return false;
      parts->emplace_back(part);
    }
    if (bs == std::wstring_view::npos) break;
    start = bs + 1;
  }
  return true;
}

// Walks by folded names from the root; null when any component no longer exists.
Key* Resolve(Tree& tree, const OpenKey& k) {
  Key* cur = &tree.roots[k.root];
  for (const auto& p : k.path) {
    cur = cur->Sub(p);
    if (!cur) return nullptr;
  }
  return cur;
}

// Looks up (and with create, makes) hKey\sub. Returns the status; *created tells if new.
LSTATUS Locate(Tree& tree, HKEY hKey, LPCWSTR sub, bool create, Key** key, OpenKey* where, bool* created) {
  std::vector<std::wstring> parts;
  if (!Describe(hKey, where, &parts)) return ERROR_INVALID_HANDLE;
  Key* cur = Resolve(tree, *where);
  // The handle's own key was deleted after it was opened.
  if (!cur) return ERROR_KEY_DELETED;
  if (!Split(sub, &parts)) return ERROR_INVALID_PARAMETER;
  // Reset before the walk, so *created is true only when some component was made.
  if (created) *created = false;
  for (const auto& p : parts) {
    Key* next = cur->Sub(p);
    if (!next) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      auto fresh = std::make_unique<Key>();
      fresh->name = p;
      next = fresh.get();
      // Other Keys are held through unique_ptr, so inserting here does not move them and cur and
      // earlier pointers stay valid.
      cur->subkeys[Fold(p)] = std::move(fresh);
      if (created) *created = true;
    }
    cur = next;
    where->path.push_back(p);
  }
  *key = cur;
  return ERROR_SUCCESS;
}

// Runs f(key) on the existing key hKey\sub with the newest contents, under the shared lock.
template <class F>
LSTATUS ReadKey(HKEY hKey, LPCWSTR sub, F f) {
  // Fails with Locate's status before f runs when the handle is bad or a component is missing.
  return TheStore().Read([&](Tree& tree) -> LSTATUS {
    Key* key;
    OpenKey where;
    LSTATUS st = Locate(tree, hKey, sub, false, &key, &where, nullptr);
    return st != ERROR_SUCCESS ? st : f(*key);
  });
}

// Runs f(key, changed) on the existing key hKey under the exclusive lock; saved when changed.
template <class F>
LSTATUS ChangeKey(HKEY hKey, F f) {
  // Passes no subpath, so only the key behind the handle itself can be changed, and it must
  // already exist.
  return TheStore().Write([&](Tree& tree, bool& changed) -> LSTATUS {
    Key* key;
    OpenKey where;
    LSTATUS st = Locate(tree, hKey, nullptr, false, &key, &where, nullptr);
    return st != ERROR_SUCCESS ? st : f(*key, changed);
  });
}

// Called inside Read or Write, so the set is changed under the store mutex; the handle value is
// the heap OpenKey's address.
HKEY NewHandle(const OpenKey& k) {
  auto* h = new OpenKey(k);
  TheStore().handles.insert(h);
  return reinterpret_cast<HKEY>(h);
}

// With out null and cb set, only the size is reported. Example: 10 bytes, *cb 8 and a buffer gives
// *cb 10 and ERROR_MORE_DATA, with nothing copied.
LSTATUS CopyOut(const std::vector<BYTE>& data, LPBYTE out, DWORD* cb) {
  if (out && !cb) return ERROR_INVALID_PARAMETER;
  if (!cb) return ERROR_SUCCESS;
  auto size = static_cast<DWORD>(data.size());
  if (out) {
    if (*cb < size) {
      *cb = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(out, data.data(), size);
  }
  *cb = size;
  return ERROR_SUCCESS;
}

// Any other type maps to 0 and so matches no filter in RegGetValueW.
DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// On entry *cch counts room including the terminator; on success it excludes it. Example "abc":
// *cch 3 gives ERROR_MORE_DATA with 3; *cch 4 copies four characters and sets 3.
LSTATUS CopyName(const std::wstring& name, LPWSTR out, DWORD* cch) {
  if (!out || !cch) return ERROR_INVALID_PARAMETER;
  if (*cch <= name.size()) {
    *cch = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  std::wmemcpy(out, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// ---- the API ----

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  // Opening changes nothing, so it runs as a Read under the shared lock.
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return TheStore().Read([&](Tree& tree) -> LSTATUS {
    Key* key;
    OpenKey where;
    LSTATUS st = Locate(tree, hKey, lpSubKey, false, &key, &where, nullptr);
    // The handle is only made on success; otherwise *phkResult stays null.
    if (st == ERROR_SUCCESS) *phkResult = NewHandle(where);
    return st;
  });
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

// The exclusive lock is taken even when the key exists, since Locate may have to create
// components.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, const SECURITY_ATTRIBUTES*,
                        PHKEY phkResult, DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return TheStore().Write([&](Tree& tree, bool& changed) -> LSTATUS {
    Key* key;
    OpenKey where;
    bool created = false;
    LSTATUS st = Locate(tree, hKey, lpSubKey, true, &key, &where, &created);
    if (st != ERROR_SUCCESS) return st;
    // Only a new key marks the store changed, so opening an existing one does not rewrite the
    // file.
    changed = created;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(where);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, phkResult, nullptr);
}

// Root handles are not allocated, so closing one does nothing.
LSTATUS RegCloseKey(HKEY hKey) {
  if (RootIndex(hKey) >= 0) return ERROR_SUCCESS;
  Store& s = TheStore();
  std::lock_guard lock(s.mutex);
  auto* k = reinterpret_cast<OpenKey*>(hKey);
  if (!hKey || s.handles.erase(k) == 0) return ERROR_INVALID_HANDLE;
  delete k;
  return ERROR_SUCCESS;
}

// Every change was saved before its Write returned, so this only checks that the handle is valid.
LSTATUS RegFlushKey(HKEY hKey) {
  OpenKey k;
  std::vector<std::wstring> prefix;
  std::lock_guard lock(TheStore().mutex);
  return Describe(hKey, &k, &prefix) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// A null name means the default value. An existing value keeps its position and stored spelling;
// its type and data are replaced, and the store is saved even when nothing differs.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  // A null buffer is allowed only together with a zero size.
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  return ChangeKey(hKey, [&](Key& key, bool& changed) -> LSTATUS {
    std::wstring name = lpValueName ? lpValueName : L"";
    Value* v = key.FindValue(name);
    if (!v) {
      key.values.push_back(Value{name, REG_NONE, {}});
      v = &key.values.back();
    }
    v->type = dwType;
    v->data.assign(lpData, lpData + cbData);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// The data is handed back exactly as stored, with no terminator added.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, LPBYTE lpData, DWORD* lpcbData) {
  return ReadKey(hKey, nullptr, [&](Key& key) -> LSTATUS {
    Value* v = key.FindValue(lpValueName ? lpValueName : L"");
    if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    if (lpType) *lpType = v->type;
    return CopyOut(v->data, lpData, lpcbData);
  });
}

// Fails before reading when data is wanted but there is nowhere to put its size.
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, DWORD* pdwType, PVOID pvData,
                     DWORD* pcbData) {
  if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
  return ReadKey(hkey, lpSubKey, [&](Key& key) -> LSTATUS {
    Value* v = key.FindValue(lpValue ? lpValue : L"");
    if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    // The value's type must be among those dwFlags allows.
    if (!(TypeFlag(v->type) & dwFlags)) return static_cast<LSTATUS>(ERROR_UNSUPPORTED_TYPE);
    if (pdwType) *pdwType = v->type;
    std::vector<BYTE> data = v->data;
    if (IsStringType(v->type)) {
      // Always hand back a terminated string.
      data.resize((data.size() + sizeof(wchar_t) - 1) / sizeof(wchar_t) * sizeof(wchar_t));
      // Starting at 1 makes empty data count as unterminated, so it comes back as a single zero
      // unit.
      wchar_t last = 1;
      if (data.size() >= sizeof(wchar_t)) std::memcpy(&last, data.data() + data.size() - sizeof(wchar_t), sizeof last);
      if (last != 0) data.resize(data.size() + sizeof(wchar_t), 0);
    }
    return CopyOut(data, static_cast<LPBYTE>(pvData), pcbData);
  });
}

// The byte count includes the terminator; SHSetValueW creates lpSubKey when it is missing.
LSTATUS RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  return SHSetValueW(hKey, lpSubKey, nullptr, REG_SZ, lpData,
                     static_cast<DWORD>((std::wcslen(lpData) + 1) * sizeof(wchar_t)));
}

// The LONG byte count is passed through a DWORD; only REG_SZ is accepted.
LSTATUS RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, LONG* lpcbData) {
  DWORD cb = lpcbData ? static_cast<DWORD>(*lpcbData) : 0;
  DWORD type = 0;
  LSTATUS st = RegGetValueW(hKey, lpSubKey, nullptr, RRF_RT_REG_SZ, &type, lpData, lpcbData ? &cb : nullptr);
  if (st == ERROR_FILE_NOT_FOUND) {
    // A key without a default value reads as an empty string.
    HKEY probe;
    // Only an existing key gets the empty-string result; a missing key keeps ERROR_FILE_NOT_FOUND.
    if (RegOpenKeyExW(hKey, lpSubKey, 0, KEY_READ, &probe) != ERROR_SUCCESS) return st;
    RegCloseKey(probe);
    cb = sizeof(wchar_t);
    if (lpData) {
      if (!lpcbData || *lpcbData < static_cast<LONG>(sizeof(wchar_t))) {
        if (lpcbData) *lpcbData = sizeof(wchar_t);
        return ERROR_MORE_DATA;
      }
      lpData[0] = L'\0';
    }
    st = ERROR_SUCCESS;
  }
  // On ERROR_MORE_DATA cb holds the size needed, so the caller learns it.
  if (lpcbData && (st == ERROR_SUCCESS || st == ERROR_MORE_DATA)) *lpcbData = static_cast<LONG>(cb);
  return st;
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return ChangeKey(hKey, [&](Key& key, bool& changed) -> LSTATUS {
    Value* v = key.FindValue(lpValueName ? lpValueName : L"");
    if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    // The index is taken from the pointer's distance from the start of values.
    key.values.erase(key.values.begin() + (v - key.values.data()));
    changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

namespace {
// Removes hKey\sub (which must name a subkey) when allowed.
LSTATUS DeleteSubkey(HKEY hKey, LPCWSTR sub, bool recursive) {
  std::vector<std::wstring> parts;
  if (!Split(sub, &parts) || parts.empty()) return ERROR_INVALID_PARAMETER;
  return TheStore().Write([&](Tree& tree, bool& changed) -> LSTATUS {
    Key* key;
    OpenKey where;
    LSTATUS st = Locate(tree, hKey, sub, false, &key, &where, nullptr);
    if (st != ERROR_SUCCESS) return st;
    // Without recursion only a key with no subkeys may go; its values do not matter.
    if (!recursive && !key->subkeys.empty()) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    where.path.pop_back();
    Key* parent = Resolve(tree, where);
    // Erasing the unique_ptr frees the whole subtree; handles still open on it then get
    // ERROR_KEY_DELETED.
    parent->subkeys.erase(Fold(parts.back()));
    changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

// The key itself stays; the file is rewritten only if it held something.
LSTATUS ClearKey(HKEY hKey) {
  return ChangeKey(hKey, [&](Key& key, bool& changed) -> LSTATUS {
    changed = !key.subkeys.empty() || !key.values.empty();
    key.subkeys.clear();
    key.values.clear();
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

// A null path, "" and "\" all count as empty.
bool EmptyPath(LPCWSTR sub) {
  std::vector<std::wstring> parts;
  return Split(sub, &parts) && parts.empty();
}
}  // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteSubkey(hKey, lpSubKey, false);
}

LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) { return RegDeleteKeyW(hKey, lpSubKey); }

// With an empty path the key behind hKey is emptied but kept; otherwise the named subkey is
// removed with everything below it.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  if (EmptyPath(lpSubKey)) return ClearKey(hKey);
  return DeleteSubkey(hKey, lpSubKey, true);
}

LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey) { return RegDeleteTreeW(hKey, pszSubKey); }

// Open and delete run under separate locks.
LSTATUS SHDeleteValueW(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValue) {
  HKEY sub;
  LSTATUS st = RegOpenKeyExW(hKey, pszSubKey, 0, KEY_SET_VALUE, &sub);
  if (st != ERROR_SUCCESS) return st;
  st = RegDeleteValueW(sub, pszValue);
  RegCloseKey(sub);
  return st;
}

// RRF_RT_ANY still excludes types outside TypeFlag's list, and string values come back terminated.
LSTATUS SHGetValueW(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD* pdwType, void* pvData, DWORD* pcbData) {
  return RegGetValueW(hKey, pszSubKey, pszValue, RRF_RT_ANY, pdwType, pvData, pcbData);
}

LSTATUS SHSetValueW(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD dwType, LPCVOID pvData, DWORD cbData) {
  HKEY sub;
  // Creates lpSubKey when it is missing, then sets the value through a second, separate Write.
  LSTATUS st = RegCreateKeyExW(hKey, pszSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &sub, nullptr);
  if (st != ERROR_SUCCESS) return st;
  st = RegSetValueExW(sub, pszValue, 0, dwType, static_cast<const BYTE*>(pvData), cbData);
  RegCloseKey(sub);
  return st;
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD*, LPWSTR lpClass,
                      DWORD* lpcchClass, PFILETIME lpftLastWriteTime) {
  return ReadKey(hKey, nullptr, [&](Key& key) -> LSTATUS {
    // The index counts in folded-name order; std::advance walks the map, so each call costs time
    // proportional to the index.
    if (dwIndex >= key.subkeys.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    auto it = key.subkeys.begin();
    std::advance(it, dwIndex);
    // Keys have no class or write time, so both come back empty or zero.
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = L'\0';
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return CopyName(it->second->name, lpName, lpcchName);
  });
}

LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

// Values are numbered in the order first set; the name is copied first, so a name buffer that is
// too small returns before type or data are touched.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                      LPBYTE lpData, DWORD* lpcbData) {
  return ReadKey(hKey, nullptr, [&](Key& key) -> LSTATUS {
    if (dwIndex >= key.values.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
    const Value& v = key.values[dwIndex];
    LSTATUS st = CopyName(v.name, lpValueName, lpcchValueName);
    if (st != ERROR_SUCCESS) return st;
    if (lpType) *lpType = v.type;
    return CopyOut(v.data, lpData, lpcbData);
  });
}

// Name lengths are counted in characters without the terminator and data lengths in bytes; class,
// security descriptor and time are always zero.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                         DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                         DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  return ReadKey(hKey, nullptr, [&](Key& key) -> LSTATUS {
    if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = L'\0';
    if (lpcchClass) *lpcchClass = 0;
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    for (const auto& [f, sub] : key.subkeys) maxSub = std::max(maxSub, static_cast<DWORD>(sub->name.size()));
    for (const auto& v : key.values) {
      maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
      maxData = std::max(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(key.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

namespace platform::registry {

void SetStoreFile(const std::string& path) { TheStore().SetFile(path); }
void UseMemoryStore() { TheStore().SetMemory(); }
std::string StoreFile() { return TheStore().File(); }

// Directory and name under the user's configuration folder.
std::string DefaultStoreFile() { return platform::userdirs::ConfigHome() + "/vantor/registry"; }

// The same check Usable makes, but with no effect on the store and no message.
StoreFileKind ExamineStoreFile(const std::string& path) {
  std::string head;
  const StoreFileKind kind = ReadStoreFile(path, sizeof kHeader, &head);
  return kind == StoreFileKind::Store ? KindOfText(head) : kind;
}

}  // namespace platform::registry
