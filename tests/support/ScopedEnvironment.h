/*
 * Overrides environment variables for a scope, remembering each variable as it stood before its
 * first change and restoring or removing it on destruction.
 */
#pragma once
// Sets environment variables for one test and puts the old values back at the end.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const std::string& name, const std::optional<std::string>& value) { set(name, value); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // nullopt removes the variable.
    void set(const std::string& name, const std::optional<std::string>& value)
    {
        // Only the first set of a name saves it, so setting it twice still restores the value from
        // before the scope.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            // nullopt records that the variable was absent, so the destructor unsets it.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};
