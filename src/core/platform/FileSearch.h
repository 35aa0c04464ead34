#pragma once
// TSearchDir and TSearchFile: non-visual components that walk the file system and report what they
// find through events. Both are synchronous; an event handler can stop the walk or prune it.
//
// A path is a byte string: names that are not valid UTF-8 pass through unchanged. Paths are never
// cut. Symbolic links are reported as entries of their folder but never walked into, so a link
// cycle cannot make a walk endless.

#include <QObject>

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// Local date and time as days since 30 December 1899, the fraction being the time of day.
using DateTime = double;

// One entry as a lookup or a folder enumeration found it.
struct TSearchFileData {
    std::string FileName;      // the entry's own name, without its folder
    std::string ShortFileName; // there are no short names here: the same as FileName
    std::uint64_t Size = 0;
    bool HasCreationTime = false;
    DateTime CreationTime = 0;
    bool HasLastWriteTime = false;
    DateTime LastWriteTime = 0;
    bool HasLastAccessTime = false;
    DateTime LastAccessTime = 0;
    bool IsDirectory = false; // a real folder; a symbolic link to a folder is not one
    bool IsReadOnly = false;  // nobody may write it
    bool IsHidden = false;    // the name starts with "."
    bool IsSystem = false;    // never set on this platform
    bool IsArchive = false;   // never set on this platform
};

// Sender, full path of the folder, its data; IgnoreSubDir (in false) keeps the walk out of the folder's
// sub-folders; Continue (in true) set false stops the whole walk.
using TSearchDirEvent = std::function<void(QObject* Sender, const std::string& Name, const TSearchFileData& Data,
                                           bool& IgnoreSubDir, bool& Continue)>;
// Sender, full path of the entry, its data; Continue (in true) set false stops the whole search.
using TFindFileEvent =
    std::function<void(QObject* Sender, const std::string& Name, const TSearchFileData& Data, bool& Continue)>;
// Sender, full path of the folder, its data; Skip (in false) leaves the folder's own entries out;
// IgnoreSubDir (in false) keeps the walk out of its sub-folders.
using TFindDirEvent = std::function<void(QObject* Sender, const std::string& Name, const TSearchFileData& Data,
                                         bool& Skip, bool& IgnoreSubDir)>;

// Converts a file time (UTC seconds since 1970) to local time with the two-second resolution of the
// 1980..2107 range; nothing outside that range.
std::optional<DateTime> fileTimeToDateTime(std::time_t utcSeconds);

// Looks one path up, following a symbolic link. Nothing for a path that does not exist and for the
// root "/", which has no entry of its own in any folder.
std::optional<TSearchFileData> lookUpPath(const std::string& path);

// Whether a name matches a mask of "*" and "?" without regard to case; "*.*" matches every name.
bool matchesMask(std::string_view name, std::string_view mask);

// A folder's entries as its listing gave them: the names one after another, each ended by a NUL (one
// buffer, not one allocation per entry), and each entry's listing type (DT_*).
class FolderListing {
public:
    void add(const char* name, unsigned char type)
    {
        entries_.push_back({names_.size(), type});
        names_.append(name).push_back('\0');
    }
    std::size_t size() const { return entries_.size(); }
    std::string_view name(std::size_t i) const
    {
        const std::size_t end = i + 1 < entries_.size() ? entries_[i + 1].offset : names_.size();
        return std::string_view(names_).substr(entries_[i].offset, end - entries_[i].offset - 1);
    }
    const char* cName(std::size_t i) const { return names_.c_str() + entries_[i].offset; }
    unsigned char type(std::size_t i) const { return entries_[i].type; }

private:
    struct Entry {
        std::size_t offset;
        unsigned char type;
    };
    std::string names_;
    std::vector<Entry> entries_;
};

// Walks a folder tree breadth-first from BaseDir and reports every folder it reaches, the base included.
class TSearchDir : public QObject {
    Q_OBJECT

public:
    explicit TSearchDir(QObject* owner = nullptr);
    ~TSearchDir() override;

    const std::string& BaseDir() const { return baseDir_; }
    void SetBaseDir(const std::string& value) { baseDir_ = value; }

    // True when the walk ran to its end; false when it was busy, had no OnFind handler, found no base
    // folder, or a handler stopped it.
    bool Search();

    TSearchDirEvent OnFind;

protected:
    virtual void DoFind(const std::string& name, const TSearchFileData& data, bool& ignoreSubDir, bool& continueSearch);

private:
    friend class TSearchFile;

    bool walk(const std::string& base);
    // The entries the walk read from a folder, when it kept them; nothing otherwise. Each is handed out once.
    std::optional<FolderListing> takeListing(const std::string& folder);

    std::string baseDir_;
    std::deque<std::string> pending_;
    // Set for the walker inside a TSearchFile, which enumerates every folder the walk reports right after
    // it: the walk keeps what it read so that no folder is read twice.
    bool keepListings_ = false;
    std::unordered_map<std::string, FolderListing> listings_;
    bool busy_ = false;
};

// Reports the entries matching SearchName in Directory, or in every folder of its tree when Recursive.
class TSearchFile : public QObject {
    Q_OBJECT

public:
    explicit TSearchFile(QObject* owner = nullptr);
    ~TSearchFile() override;

    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& value) { directory_ = value; }
    bool Recursive() const { return recursive_; }
    void SetRecursive(bool value) { recursive_ = value; }
    // The name mask; empty means "*.*".
    const std::string& SearchName() const { return searchName_; }
    void SetSearchName(const std::string& value) { searchName_ = value; }
    // For handlers that read no more of an entry than its name and whether it is a folder or hidden: the
    // entries are then not looked up one by one (size, times and read-only stay unset), which makes a
    // large tree several times faster to take in.
    bool NamesOnly() const { return namesOnly_; }
    void SetNamesOnly(bool value) { namesOnly_ = value; }

    // True when the search ran to its end, also when it found nothing; false when it was busy, had no
    // OnFind handler, or a handler stopped it.
    bool Search();

    TFindFileEvent OnFind;
    TFindDirEvent OnFindDir;

protected:
    virtual void DoFind(const std::string& name, const TSearchFileData& data, bool& continueSearch);
    virtual void DoFindDir(const std::string& name, const TSearchFileData& data, bool& skip, bool& ignoreSubDir);

private:
    // The inner walker's handler: collects the folders whose entries are to be reported.
    void SearchDirOnFind(QObject* sender, const std::string& name, const TSearchFileData& data, bool& ignoreSubDir,
                         bool& continueSearch);
    bool searchFolders(const std::string& mask);
    bool reportEntries(const std::string& folder, const FolderListing& listing, const std::string& mask);

    TSearchDir* searchDir_;
    std::vector<std::string> directories_;
    std::string directory_;
    std::string searchName_;
    bool recursive_ = false;
    bool namesOnly_ = false;
    bool busy_ = false;
};

} // namespace platform
