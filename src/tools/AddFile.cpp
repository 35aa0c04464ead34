// addfile.exe: registers one video in the user's library: a copy in the library folder and an entry in
// its playlist. Registrations may run at the same moment; each one either completes or leaves nothing.
// On success the copy's path is the one line on standard output; a refusal is one line on standard
// error, "addfile.exe: " and the reason in the user's language, for the converter to show its user.
//
// Another registration, or another program, may hold the playlist's lock: it is waited for in steps of
// 100 ms, at most a minute (VELMORA_LIBRARY_LOCK_WAIT_MS, a number of milliseconds, shortens that limit,
// for tests; it never lengthens it). Past the limit the registration fails with status 1, saying that
// another program held the library's playlist, and leaves nothing. SIGINT, SIGTERM and SIGHUP end the
// program at once whatever it is doing (waiting, copying, reading), its copy removed and nothing
// registered; they are held back only for the moment the registration is made (the copy renamed into
// place, the entry written and synced), so a registration is whole or absent. The playlist is read as a
// stream, in pieces of a fixed size, so a playlist of any length costs the same memory.

#include "core/platform/FileOps.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"
#include "core/platform/Translate.h"
#include "core/platform/UserFolders.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "addfile.exe";
constexpr const char* kPlaylistName = "Velmora.m3u8";
// A copy in progress: this prefix and the six letters or digits mkostemp puts in place of "XXXXXX".
constexpr std::string_view kTemporaryPrefix = ".addfile-";
constexpr std::size_t kTemporaryNameLength = kTemporaryPrefix.size() + 6;
// Older than this, a copy in progress was abandoned: a copy being written is touched with every write.
constexpr time_t kAbandonedAfterSeconds = 60 * 60;
// The playlist's lock is tried this often, and given up after the limit: whoever holds it longer than a
// registration takes does not let go.
constexpr std::chrono::milliseconds kLockStep{100};
constexpr std::chrono::milliseconds kLockLimit{60000};
constexpr const char* kLockLimitVariable = "VELMORA_LIBRARY_LOCK_WAIT_MS";

// The copy in progress, removed when the program fails or is stopped (the signal handler may only
// touch a plain buffer).
char temporaryCopy[4096];

void removeTemporaryCopy()
{
    if (temporaryCopy[0] != '\0')
        unlink(temporaryCopy);
    temporaryCopy[0] = '\0';
}

void onStopSignal(int signalNumber)
{
    removeTemporaryCopy();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::string oneLine(const std::string& text)
{
    std::string result;
    for (char c : text)
        result += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return result;
}

[[noreturn]] void fail(int status, const std::string& message)
{
    removeTemporaryCopy();
    const std::string line = std::string(kProgramName) + ": " + oneLine(message) + "\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, line.data(), line.size());
    std::exit(status);
}

// A refusal: the message (marked with QT_TRANSLATE_NOOP) in the user's language with its arguments, which
// are taken before anything can change errno.
[[noreturn]] void refuse(const char* message, std::initializer_list<std::string_view> arguments)
{
    fail(1, platform::withArgs(platform::translated("addfile", message), arguments));
}

std::string errorText() { return std::strerror(errno); }

// ---- where the library is ------------------------------------------------------------------------

std::string libraryFolder()
{
    if (const char* chosen = std::getenv("VELMORA_LIBRARY"); chosen && *chosen)
        return chosen;
    return platform::videosFolder() + "/Velmora";
}

// ---- copying ----------------------------------------------------------------------------------------

// Copies the source into a hidden temporary file in the library; returns its path.
std::string copyIntoLibrary(const std::string& source, const std::string& library)
{
    // Never blocking on a FIFO: it is refused below as no regular file.
    // Never through a link: one put in a result's place would register whatever it points at.
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (in < 0 && errno == ELOOP)
        refuse(QT_TRANSLATE_NOOP("addfile", "%1 は通常のファイルではありません"), {source});
    if (in < 0)
        refuse(QT_TRANSLATE_NOOP("addfile", "%1 を読み込めません (%2)"), {source, errorText()});
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode))
        refuse(QT_TRANSLATE_NOOP("addfile", "%1 は通常のファイルではありません"), {source});

    std::error_code error;
    fs::create_directories(library, error);
    if (error)
        refuse(QT_TRANSLATE_NOOP("addfile", "ライブラリのフォルダ %1 を作成できません (%2)"), {library, error.message()});
    const std::string pattern = library + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
    if (pattern.size() >= sizeof temporaryCopy)
        refuse(QT_TRANSLATE_NOOP("addfile", "ライブラリのフォルダ名が長すぎます: %1"), {library});
    std::strcpy(temporaryCopy, pattern.c_str());
    const int out = mkostemp(temporaryCopy, O_CLOEXEC);
    if (out < 0) {
        temporaryCopy[0] = '\0';
        refuse(QT_TRANSLATE_NOOP("addfile", "ライブラリのフォルダ %1 に書き込めません (%2)"), {library, errorText()});
    }
    fchmod(out, platform::permittedMode(0666));

    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            refuse(QT_TRANSLATE_NOOP("addfile", "%1 を読み込めません (%2)"), {source, errorText()});
        if (got == 0)
            break;
        if (!platform::writeAll(out, std::string_view(buffer.data(), std::size_t(got))))
            refuse(QT_TRANSLATE_NOOP("addfile", "ライブラリのフォルダ %1 に書き込めません (%2)"), {library, errorText()});
    }
    if (fsync(out) != 0 || close(out) != 0)
        refuse(QT_TRANSLATE_NOOP("addfile", "ライブラリのフォルダ %1 に書き込めません (%2)"), {library, errorText()});
    close(in);
    return temporaryCopy;
}

bool isTemporaryCopyName(std::string_view name)
{
    return name.size() == kTemporaryNameLength && name.starts_with(kTemporaryPrefix) &&
           std::all_of(name.begin() + kTemporaryPrefix.size(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A registration killed outright (SIGKILL, a crash, a power cut) leaves its hidden copy behind; the next
// one removes such copies once they are old. Only regular files of that name: a link is never followed
// nor removed, and nothing else in the library is touched.
void removeAbandonedCopies(const std::string& library)
{
    DIR* folder = opendir(library.c_str());
    if (folder == nullptr)
        return;
    const int fd = dirfd(folder);
    const time_t limit = time(nullptr) - kAbandonedAfterSeconds;
    while (const dirent* entry = readdir(folder)) {
        struct stat info {};
        if (isTemporaryCopyName(entry->d_name) && fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_mtime < limit)
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(folder);
}

bool sameContents(const std::string& a, const std::string& b)
{
    std::error_code errorA, errorB;
    if (fs::file_size(a, errorA) != fs::file_size(b, errorB) || errorA || errorB)
        return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> x(1 << 16), y(1 << 16);
    while (first && second) {
        first.read(x.data(), std::streamsize(x.size()));
        second.read(y.data(), std::streamsize(y.size()));
        if (first.gcount() != second.gcount() || std::memcmp(x.data(), y.data(), std::size_t(first.gcount())) != 0)
            return false;
    }
    return first.eof() && second.eof();
}

// ---- naming and the playlist ------------------------------------------------------------------------

// The name in the library: the source's name with control characters (a line break would split the
// playlist entry) replaced.
std::string libraryName(const std::string& source)
{
    std::string name = fs::path(source).filename().string();
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return name;
}

// "name.mp4", then "name (2).mp4", "name (3).mp4", ...
std::string numberedName(const std::string& name, int number)
{
    if (number == 1)
        return name;
    const auto dot = name.rfind('.');
    const auto cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + " (" + std::to_string(number) + ")" + name.substr(cut);
}

// Moves the copy to its name unless something took that name meanwhile; false then.
bool moveIntoPlace(const std::string& copy, const std::string& target)
{
    if (renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // A file system without no-replace renames: the playlist lock keeps other registrations out.
    if (errno == EINVAL || errno == ENOSYS)
        return rename(copy.c_str(), target.c_str()) == 0;
    refuse(QT_TRANSLATE_NOOP("addfile", "ライブラリのコピー %1 に名前を付けられません (%2)"), {target, errorText()});
}

std::string playlistEntry(const std::string& name)
{
    // A line starting with "#" would be read as a comment.
    return (name.starts_with('#') ? "./" + name : name) + "\n";
}

void appendToPlaylist(int playlist, const std::string& entry, const std::string& registered)
{
    struct stat info {};
    if (fstat(playlist, &info) != 0)
        refuse(QT_TRANSLATE_NOOP("addfile", "再生リストを読み込めません (%1)"), {errorText()});
    std::string text;
    if (info.st_size == 0)
        text = "#EXTM3U\n";
    else {
        char last = '\n';
        if (pread(playlist, &last, 1, info.st_size - 1) == 1 && last != '\n')
            text = "\n";
    }
    text += entry;
    if (!platform::writeAll(playlist, text) || fsync(playlist) != 0) {
        const std::string reason = errorText();
        [[maybe_unused]] const int truncated = ftruncate(playlist, info.st_size);
        if (!registered.empty())
            unlink(registered.c_str()); // a copy that cannot be listed is no registration
        refuse(QT_TRANSLATE_NOOP("addfile", "再生リストに追加できません (%1)"), {reason});
    }
}

// Holds stop signals back from the moment a registration is made to the end, so that it is whole or
// absent, and a registration made is told: a signal that came meanwhile leaves the program as it ends.
class RegistrationMoment {
public:
    RegistrationMoment()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, nullptr);
    }
    RegistrationMoment(const RegistrationMoment&) = delete;
    RegistrationMoment& operator=(const RegistrationMoment&) = delete;
};

// A minute, or less where the environment says so (tests).
std::chrono::milliseconds lockLimit()
{
    const char* told = std::getenv(kLockLimitVariable);
    if (told == nullptr || *told == '\0')
        return kLockLimit;
    char* end = nullptr;
    errno = 0;
    const long long milliseconds = std::strtoll(told, &end, 10);
    if (*end != '\0' || errno != 0 || milliseconds < 0)
        return kLockLimit;
    return std::min(kLockLimit, std::chrono::milliseconds(milliseconds));
}

// Takes the playlist's lock, waiting in steps while someone holds it; a stop signal ends the program
// during any step. Refuses the registration once the limit has passed.
void lockWithinLimit(int playlist, const std::string& playlistPath, const std::string& library)
{
    const std::chrono::milliseconds limit = lockLimit();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (flock(playlist, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            refuse(QT_TRANSLATE_NOOP("addfile", "再生リスト %1 をロックできません (%2)"), {playlistPath, errorText()});
        if (std::chrono::steady_clock::now() >= deadline)
            refuse(QT_TRANSLATE_NOOP("addfile", "ライブラリ %1 の再生リストを他のプログラムが %2 秒放しませんでした"),
                   {library, QString::number(double(limit.count()) / 1000).toStdString()});
        std::this_thread::sleep_for(kLockStep);
    }
}

// The playlist, opened and locked for this registration: registrations running together never pick the
// same name or lose an entry.
int lockedPlaylist(const std::string& library)
{
    const std::string playlistPath = library + "/" + kPlaylistName;
    // Never through a link (whatever it points at stays as it is), never blocking on a FIFO.
    const int playlist = open(playlistPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (playlist < 0 && errno == ELOOP)
        refuse(QT_TRANSLATE_NOOP("addfile", "再生リスト %1 はシンボリックリンクなので追加しません"), {playlistPath});
    if (playlist < 0)
        refuse(QT_TRANSLATE_NOOP("addfile", "再生リスト %1 を開けません (%2)"), {playlistPath, errorText()});
    struct stat playlistInfo {};
    if (fstat(playlist, &playlistInfo) != 0 || !S_ISREG(playlistInfo.st_mode))
        refuse(QT_TRANSLATE_NOOP("addfile", "再生リスト %1 は通常のファイルではありません"), {playlistPath});
    lockWithinLimit(playlist, playlistPath, library);
    return playlist;
}

// Looks for one whole line in a text that comes in pieces; a line may cross the edge between two pieces.
// Lines end at LF, CR or CR LF, as the playlist's other readers take them. Nothing of the text is kept,
// only how much of the wanted line the current line has matched so far.
class LineSearch {
public:
    explicit LineSearch(std::string_view wanted) : wanted_(wanted) {}

    // True once a line equal to the wanted one has ended, in this piece or an earlier one.
    bool found(std::string_view piece)
    {
        while (true) {
            const auto lineEnd = std::find_if(piece.begin(), piece.end(), [](char c) { return c == '\n' || c == '\r'; });
            const auto lineBreak = std::size_t(lineEnd - piece.begin());
            take(piece.substr(0, lineBreak));
            if (lineEnd == piece.end())
                return false;
            if (wholeLineMatches())
                return true;
            matched_ = 0; // the next line starts
            matching_ = true;
            piece.remove_prefix(lineBreak + 1);
        }
    }
    // At the end of the text: whether its last line, one without a break, is the wanted one.
    bool foundAtEnd() const { return wholeLineMatches(); }

private:
    void take(std::string_view partOfLine)
    {
        matching_ = matching_ && wanted_.substr(matched_).starts_with(partOfLine);
        if (matching_)
            matched_ += partOfLine.size();
    }
    bool wholeLineMatches() const { return matching_ && matched_ == wanted_.size(); }

    std::string_view wanted_;
    std::size_t matched_ = 0;
    bool matching_ = true;
};

bool listed(int playlist, const std::string& entry)
{
    LineSearch search(std::string_view(entry).substr(0, entry.find('\n')));
    std::array<char, 1 << 16> piece;
    for (off_t at = 0;;) {
        const ssize_t got = pread(playlist, piece.data(), piece.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            refuse(QT_TRANSLATE_NOOP("addfile", "再生リストを読み込めません (%1)"), {errorText()});
        if (got == 0)
            return search.foundAtEnd();
        if (search.found(std::string_view(piece.data(), std::size_t(got))))
            return true;
        at += got;
    }
}

// Adds the entry of a file already in the library unless the playlist has it: each file is listed once.
void listOnce(int playlist, const std::string& name)
{
    const std::string entry = playlistEntry(name);
    if (listed(playlist, entry))
        return;
    const RegistrationMoment moment;
    appendToPlaylist(playlist, entry, "");
}

// Under the playlist's lock: picks the name, moves the copy there and adds the entry. Returns the copy's
// path.
std::string registerCopy(const std::string& copy, const std::string& name, const std::string& library)
{
    const int playlist = lockedPlaylist(library);
    for (int number = 1; number < 100000; ++number) {
        const std::string candidate = numberedName(name, number);
        // A name of a copy in progress would be swept away as abandoned.
        if (candidate == kPlaylistName || isTemporaryCopyName(candidate))
            continue;
        const std::string target = library + "/" + candidate;
        struct stat info {};
        if (lstat(target.c_str(), &info) == 0) {
            if (S_ISREG(info.st_mode) && sameContents(copy, target)) {
                removeTemporaryCopy(); // already there under this name
                listOnce(playlist, candidate);
                return target;
            }
            continue;
        }
        const RegistrationMoment moment;
        if (!moveIntoPlace(copy, target))
            continue;
        temporaryCopy[0] = '\0';
        appendToPlaylist(playlist, playlistEntry(candidate), target);
        return target;
    }
    refuse(QT_TRANSLATE_NOOP("addfile", "%1 に %2 の空いている名前がありません"), {library, name});
}

// The name under which the library already holds the source: the source itself when it lies in the library
// folder (a destination that is the library), else a copy with the same contents under its name or a
// numbered one. Nothing when the library does not hold it yet.
std::optional<std::string> heldByLibrary(const std::string& source, const std::string& library)
{
    const std::string name = libraryName(source);
    const std::string folder = fs::path(source).parent_path().string();
    if (name == fs::path(source).filename().string() && platform::sameFile(folder.empty() ? "." : folder, library) &&
        platform::isRegularFile(source))
        return name;
    for (int number = 1; number < 100000; ++number) {
        const std::string candidate = numberedName(name, number);
        struct stat info {};
        if (lstat((library + "/" + candidate).c_str(), &info) != 0)
            return std::nullopt;
        if (S_ISREG(info.st_mode) && sameContents(source, library + "/" + candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0')
        fail(2, "usage: addfile.exe FILE");
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, onStopSignal);
    // For the translations only: Qt gets the program name alone.
    int toolkitArgc = 1;
    QCoreApplication application(toolkitArgc, argv);
    platform::installTranslations(platform::programFolder());

    const std::string source = argv[1];
    const std::string library = libraryFolder();
    removeAbandonedCopies(library);
    std::string registered;
    if (const auto held = heldByLibrary(source, library)) {
        registered = library + "/" + *held;
        listOnce(lockedPlaylist(library), *held);
    } else {
        registered = registerCopy(copyIntoLibrary(source, library), libraryName(source), library);
    }
    // Where the library keeps it, for the converter to tell its user.
    registered += "\n";
    [[maybe_unused]] const auto written = write(STDOUT_FILENO, registered.data(), registered.size());
    return 0;
}
