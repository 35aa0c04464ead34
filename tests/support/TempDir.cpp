/*
 * Creates a uniquely named folder under the system temp directory and deletes the whole tree when
 * destroyed. write and read resolve names inside it, and contentsOf reads any path whole.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Every filesystem call here takes this error_code, so cleanup never throws out of the
    // destructor.
    std::error_code ignored;
    // Make read-only folders removable again before removing the tree.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // The iterator visits only entries below the root, so the root's permissions are added
    // separately.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const
{
    const auto target = std::filesystem::path(file(name));
    // Parent folders are created so nested names such as "out/deeper/x" can be written.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << contents;
    return target.string();
}

std::string TempDir::read(const std::string& name) const { return contentsOf(file(name)); }

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string instead of an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}
