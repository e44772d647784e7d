// A temporary folder for the file tests, removed with everything in it when the test ends, and
// small helpers that read and write files there with plain POSIX calls (so a test does not check the
// file classes with themselves).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class FileTestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tvk_core_files.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        // Read-only files must not stop the clean-up.
        const std::string command = "chmod -R u+rwx '" + root + "' && rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The absolute path of a name below the folder ("" is the folder itself, with its final "/").
    std::string P(const std::string &relative = "") const { return root + "/" + relative; }
    void MakeFile(const std::string &relative, const std::string &content = "") const {
        std::ofstream(P(relative), std::ios::binary) << content;
    }
    void MakeFolder(const std::string &relative) const { ASSERT_EQ(::mkdir(P(relative).c_str(), 0777), 0); }
    std::string Content(const std::string &relative) const {
        std::ifstream in(P(relative), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool OnDisk(const std::string &relative) const {
        struct stat st;
        return ::lstat(P(relative).c_str(), &st) == 0;
    }
    bool IsFolderOnDisk(const std::string &relative) const {
        struct stat st;
        return ::lstat(P(relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string root;
};
