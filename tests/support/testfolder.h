// The temporary folders and the environment of a test: a folder below /tmp removed with everything in
// it at the end, environment variables set for a scope and restored after it, and the user folders
// (HOME and the XDG folders) pointed into a temporary folder. Plain C++ and POSIX, so every layer's
// tests may use it.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace testsupport {

// The variables that name the user's folders besides HOME. A test unsets them, so that every user
// folder lies below HOME.
inline constexpr const char *kXdgFolderVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                      "XDG_DOCUMENTS_DIR", "XDG_CONFIG_DIRS"};

class TestFolder {
public:
    // A new folder /tmp/<prefix>.XXXXXX.
    explicit TestFolder(const std::string &prefix = "tvk_test") {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("TestFolder: cannot make a temporary folder " + pattern);
        m_path = pattern;
    }
    ~TestFolder() {
        // Nothing more to do in a destructor when this fails; the folder lies below /tmp.
        Remove();
    }
    TestFolder(const TestFolder &) = delete;
    TestFolder &operator=(const TestFolder &) = delete;

    const std::string &Path() const { return m_path; }
    // The absolute path of a name below the folder.
    std::string Path(const std::string &relative) const { return m_path + "/" + relative; }

    // Removes the folder with everything in it now; true when it is gone.
    bool Remove() {
        if (m_removed)
            return true;
        // Read-only files and folders must not stop the clean-up.
        const std::string command = "chmod -R u+rwx '" + m_path + "' && rm -rf '" + m_path + "'";
        m_removed = std::system(command.c_str()) == 0;
        return m_removed;
    }

private:
    std::string m_path;
    bool m_removed = false;
};

// Environment variables changed for the life of the object; each gets its earlier value (or its
// absence) back at the end, the last change first.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(std::initializer_list<std::pair<const char *, std::string>> values) {
        for (const auto &[name, value] : values)
            Set(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void Set(const std::string &name, const std::string &value) {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string &name) {
        Save(name);
        ::unsetenv(name.c_str());
    }

private:
    void Save(const std::string &name) {
        const char *old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// HOME in a temporary folder of its own and the XDG folder variables unset, for the life of the
// object: whatever the code under test keeps in the user's folders stays in the test's folder.
class UserFolders {
public:
    UserFolders() : m_folder("tvk_home") {
        for (const char *name : kXdgFolderVariables)
            m_environment.Unset(name);
        m_environment.Set("HOME", m_folder.Path());
    }

    // HOME itself.
    const std::string &Path() const { return m_folder.Path(); }
    std::string Path(const std::string &relative) const { return m_folder.Path(relative); }

private:
    TestFolder m_folder;
    ScopedEnvironment m_environment;
};

} // namespace testsupport
