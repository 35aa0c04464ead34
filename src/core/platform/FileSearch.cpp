#include "core/platform/FileSearch.h"

#include "core/platform/CaseFold.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <tuple>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

// Sets a busy flag for the lifetime of a search, also when a handler's error passes through.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& flag_;
};

// Reads one folder's entries, "." and ".." left out. A folder that cannot be opened (gone, not a
// folder, no access) simply has no entries. The handle is closed when the reader goes out of scope.
class FolderReader {
public:
    FolderReader() = default;
    explicit FolderReader(const std::string& folder) { open(folder); }
    bool open(const std::string& folder)
    {
        dir_.reset(::opendir(folder.c_str()));
        return isOpen();
    }

    const dirent* next()
    {
        if (!dir_)
            return nullptr;
        while (const dirent* entry = ::readdir(dir_.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                return entry;
        }
        return nullptr;
    }
    // Every entry left to read; none when the folder is not open.
    FolderListing readAll()
    {
        FolderListing listing;
        while (const dirent* entry = next())
            listing.add(entry->d_name, entry->d_type);
        return listing;
    }
    int fd() const { return dir_ ? ::dirfd(dir_.get()) : -1; }
    bool isOpen() const { return dir_ != nullptr; }

private:
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, Closer> dir_;
};

std::string withTrailingSeparator(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The path made absolute against the current folder, with "." and ".." resolved by text, as the
// walk reports it.
std::string expandPath(const std::string& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    return absolute.lexically_normal().string();
}

// The last element of a path, trailing separators ignored.
std::string lastElement(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

constexpr unsigned kStatFields = STATX_BASIC_STATS | STATX_BTIME;

bool statEntry(int folderFd, const char* name, int flags, struct statx& result)
{
    return ::statx(folderFd, name, flags | AT_NO_AUTOMOUNT, kStatFields, &result) == 0;
}

// The root has no entry of its own in any folder, whichever way a path names it ("/", "/..", a link).
bool isRootFolder(const struct statx& st)
{
    struct stat root {};
    return S_ISDIR(st.stx_mode) && ::stat("/", &root) == 0 && st.stx_ino == root.st_ino &&
           ::makedev(st.stx_dev_major, st.stx_dev_minor) == root.st_dev;
}

std::optional<DateTime> timeOf(const struct statx& st, unsigned field, const statx_timestamp& stamp)
{
    if (!(st.stx_mask & field))
        return std::nullopt;
    return fileTimeToDateTime(std::time_t(stamp.tv_sec));
}

void setTime(std::optional<DateTime> time, bool& has, DateTime& value)
{
    has = time.has_value();
    value = time.value_or(0);
}

// Size, times and read-only from st; whether it is a folder is the caller's.
void fillFromStat(TSearchFileData& data, const struct statx& st)
{
    data.Size = st.stx_size;
    setTime(timeOf(st, STATX_BTIME, st.stx_btime), data.HasCreationTime, data.CreationTime);
    setTime(timeOf(st, STATX_MTIME, st.stx_mtime), data.HasLastWriteTime, data.LastWriteTime);
    setTime(timeOf(st, STATX_ATIME, st.stx_atime), data.HasLastAccessTime, data.LastAccessTime);
    data.IsReadOnly = (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// A record from what a folder's listing told: the entry's name and, by its type, whether it is a folder
// (a link is not one). The record's text is overwritten in place.
void setNames(TSearchFileData& data, std::string_view name, unsigned char type)
{
    data.FileName.assign(name);
    data.ShortFileName.assign(name);
    data.IsHidden = !name.empty() && name.front() == '.';
    data.IsDirectory = type == DT_DIR;
}

TSearchFileData recordWithName(std::string_view name)
{
    TSearchFileData data;
    setNames(data, name, DT_UNKNOWN);
    return data;
}

// The record of one entry of an open folder. A symbolic link is described by what it points to
// (when that exists) but never counts as a folder. Nothing when the entry vanished meanwhile; an
// entry that exists but cannot be looked up is still reported, with its name and type only.
std::optional<TSearchFileData> readEntry(int folderFd, const char* name, unsigned char type)
{
    TSearchFileData data = recordWithName(name);
    struct statx st {};
    if (!statEntry(folderFd, name, AT_SYMLINK_NOFOLLOW, st)) {
        if (errno == ENOENT)
            return std::nullopt;
        data.IsDirectory = type == DT_DIR;
        return data;
    }
    if (S_ISLNK(st.stx_mode)) {
        struct statx target {};
        if (statEntry(folderFd, name, 0, target))
            st = target;
        fillFromStat(data, st);
        return data;
    }
    fillFromStat(data, st);
    data.IsDirectory = S_ISDIR(st.stx_mode);
    return data;
}

// A folder entry that may be a real folder: the directory type, or no type given by the file system.
bool mayBeFolder(unsigned char type) { return type == DT_DIR || type == DT_UNKNOWN; }

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// The year of a day number (days since 1970-01-01), proleptic Gregorian.
long civilYear(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const auto dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153; // from March
    return long(yearOfEra) + long(era) * 400 + (monthIndex >= 10 ? 1 : 0);
}

// Seconds east of UTC in the local time zone at a moment. A folder walk asks for three times of every
// entry, and the zone's rules are slow to consult: an offset is kept for its quarter of an hour when it is
// the same at both ends of it, a few quarters at once (the creation, change and access times of a
// folder's entries tend to fall in a few quarters each).
std::optional<long> utcOffsetAt(std::time_t utcSeconds)
{
    constexpr std::time_t kQuarter = 900;
    struct Slot {
        std::time_t quarter = -1;
        long offset = 0;
    };
    thread_local Slot slots[8];
    // A new zone (TZ set and tzset called) makes every kept offset stale.
    thread_local std::tuple<const char*, const char*, long> zone{};
    if (const auto now = std::make_tuple(::tzname[0], ::tzname[1], ::timezone); now != zone) {
        zone = now;
        std::fill(std::begin(slots), std::end(slots), Slot{});
    }
    const std::time_t quarter = utcSeconds - ((utcSeconds % kQuarter) + kQuarter) % kQuarter;
    Slot& slot = slots[std::size_t((quarter / kQuarter) & 7)];
    if (slot.quarter == quarter)
        return slot.offset;
    std::tm at{}, first{}, last{};
    if (!::localtime_r(&utcSeconds, &at))
        return std::nullopt;
    const std::time_t quarterEnd = quarter + kQuarter - 1;
    if (::localtime_r(&quarter, &first) && ::localtime_r(&quarterEnd, &last) && first.tm_gmtoff == last.tm_gmtoff &&
        first.tm_gmtoff == at.tm_gmtoff)
        slot = {quarter, at.tm_gmtoff};
    return at.tm_gmtoff;
}

// Day number of a civil date (proleptic Gregorian), days since 1970-01-01.
long daysFromCivil(long year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + long(dayOfEra) - 719468;
}

// The characters of a name or mask, folded to one case, for mask matching.
std::u32string foldedCodePoints(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        result.push_back(platform::foldCase(platform::nextCodePoint(text, pos)));
    return result;
}

} // namespace

std::optional<DateTime> fileTimeToDateTime(std::time_t utcSeconds)
{
    const auto offset = utcOffsetAt(utcSeconds);
    if (!offset)
        return std::nullopt;
    // The local time as seconds counted like UTC: days and the time of day follow by arithmetic.
    const std::int64_t local = std::int64_t(utcSeconds) + *offset;
    const std::int64_t days = floorDivide(local, 86'400);
    const std::int64_t secondOfDay = local - days * 86'400;
    const long year = civilYear(days);
    if (year < 1980 || year > 2107)
        return std::nullopt;
    const std::int64_t twoSecondSteps = secondOfDay / 2 * 2;
    return double(days - daysFromCivil(1899, 12, 30)) + double(twoSecondSteps) / 86400.0;
}

std::optional<TSearchFileData> lookUpPath(const std::string& path)
{
    struct statx st {};
    if (path.empty() || !statEntry(AT_FDCWD, path.c_str(), 0, st) || isRootFolder(st))
        return std::nullopt;
    TSearchFileData data = recordWithName(lastElement(path));
    fillFromStat(data, st);
    data.IsDirectory = S_ISDIR(st.stx_mode);
    return data;
}

bool matchesMask(std::string_view name, std::string_view mask)
{
    if (mask == "*" || mask == "*.*")
        return true;
    const std::u32string text = foldedCodePoints(name);
    const std::u32string pattern = foldedCodePoints(mask);
    // Greedy matching with one backtrack point: the last "*" seen and where the text stood then.
    std::size_t t = 0, p = 0;
    std::size_t starAt = std::u32string::npos, resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = t;
        } else if (starAt != std::u32string::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

// ---------------------------------------------------------------------------------------------------

TSearchDir::TSearchDir(QObject* owner) : QObject(owner) {}

TSearchDir::~TSearchDir() = default;

bool TSearchDir::Search()
{
    if (busy_ || !OnFind)
        return false;
    const std::string base = expandPath(baseDir_);
    struct stat st {};
    if (base.empty() || ::stat(base.c_str(), &st) != 0)
        return false;
    BusyGuard busy(busy_);
    pending_.clear();
    listings_.clear();
    const bool finished = walk(base);
    pending_.clear();
    return finished;
}

bool TSearchDir::walk(const std::string& base)
{
    bool ignoreSubDir = false;
    bool continueSearch = true;
    DoFind(base, lookUpPath(base).value_or(TSearchFileData{}), ignoreSubDir, continueSearch);
    if (!continueSearch)
        return false;
    if (!ignoreSubDir)
        pending_.push_back(base);

    while (!pending_.empty()) {
        const std::string reported = std::move(pending_.front());
        pending_.pop_front();
        const std::string folder = withTrailingSeparator(reported);
        FolderReader reader(folder);
        FolderListing listing = reader.readAll();
        for (std::size_t i = 0; i < listing.size(); ++i) {
            if (!mayBeFolder(listing.type(i)))
                continue;
            const auto data = readEntry(reader.fd(), listing.cName(i), listing.type(i));
            if (!data || !data->IsDirectory)
                continue;
            const std::string path = folder + listing.cName(i);
            ignoreSubDir = false;
            DoFind(path, *data, ignoreSubDir, continueSearch);
            if (!continueSearch)
                return false;
            if (!ignoreSubDir)
                pending_.push_back(path);
        }
        if (keepListings_ && reader.isOpen())
            listings_[reported] = std::move(listing);
    }
    return true;
}

std::optional<FolderListing> TSearchDir::takeListing(const std::string& folder)
{
    const auto found = listings_.find(folder);
    if (found == listings_.end())
        return std::nullopt;
    FolderListing listing = std::move(found->second);
    listings_.erase(found);
    return listing;
}

void TSearchDir::DoFind(const std::string& name, const TSearchFileData& data, bool& ignoreSubDir, bool& continueSearch)
{
    if (OnFind)
        OnFind(this, name, data, ignoreSubDir, continueSearch);
}

// ---------------------------------------------------------------------------------------------------

TSearchFile::TSearchFile(QObject* owner) : QObject(owner), searchDir_(new TSearchDir(this))
{
    searchDir_->keepListings_ = true;
    searchDir_->OnFind = [this](QObject* sender, const std::string& name, const TSearchFileData& data,
                                bool& ignoreSubDir, bool& continueSearch) {
        SearchDirOnFind(sender, name, data, ignoreSubDir, continueSearch);
    };
}

TSearchFile::~TSearchFile() = default;

bool TSearchFile::Search()
{
    if (busy_ || !OnFind)
        return false;
    BusyGuard busy(busy_);
    // What the walk kept is let go when the search ends, also when a handler's error ends it.
    struct ListingsRelease {
        TSearchDir& walker;
        ~ListingsRelease() { walker.listings_.clear(); }
    } release{*searchDir_};
    directories_.clear();
    if (recursive_) {
        searchDir_->SetBaseDir(directory_);
        searchDir_->Search();
    } else {
        directories_.push_back(expandPath(directory_));
    }
    const bool finished = searchFolders(searchName_.empty() ? std::string("*.*") : searchName_);
    directories_.clear();
    return finished;
}

bool TSearchFile::searchFolders(const std::string& mask)
{
    for (const std::string& directory : directories_) {
        // A folder the walk did not read (the base of a flat search, or one a handler pruned) is read now.
        auto listing = searchDir_->takeListing(directory);
        if (!listing)
            listing = FolderReader(withTrailingSeparator(directory)).readAll();
        if (!reportEntries(directory, *listing, mask))
            return false;
    }
    return true;
}

bool TSearchFile::reportEntries(const std::string& directory, const FolderListing& listing, const std::string& mask)
{
    const std::string folder = withTrailingSeparator(directory);
    // Entries are looked up through the folder's handle, opened when the first one needs it (a file system
    // that gives no types needs it also for names only); a folder gone meanwhile has nothing left to report.
    FolderReader handle;
    // One path and one record for the whole folder: their text is overwritten in place, entry by entry.
    std::string path = folder;
    TSearchFileData names;
    bool continueSearch = true;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const std::string_view name = listing.name(i);
        if (!matchesMask(name, mask))
            continue;
        path.resize(folder.size());
        path += name;
        if (!namesOnly_ || listing.type(i) == DT_UNKNOWN) {
            if (!handle.isOpen() && !handle.open(folder))
                return true;
            const auto data = readEntry(handle.fd(), listing.cName(i), listing.type(i));
            if (data)
                DoFind(path, *data, continueSearch);
        } else {
            setNames(names, name, listing.type(i));
            DoFind(path, names, continueSearch);
        }
        if (!continueSearch)
            return false;
    }
    return true;
}

void TSearchFile::SearchDirOnFind(QObject*, const std::string& name, const TSearchFileData& data, bool& ignoreSubDir,
                                  bool&)
{
    bool skip = false;
    DoFindDir(name, data, skip, ignoreSubDir);
    if (!skip)
        directories_.push_back(name);
}

void TSearchFile::DoFind(const std::string& name, const TSearchFileData& data, bool& continueSearch)
{
    if (OnFind)
        OnFind(this, name, data, continueSearch);
}

void TSearchFile::DoFindDir(const std::string& name, const TSearchFileData& data, bool& skip, bool& ignoreSubDir)
{
    if (OnFindDir)
        OnFindDir(this, name, data, skip, ignoreSubDir);
}

} // namespace platform
