// A temporary folder for the file tests, removed with everything in it when the test ends, and
// small helpers that read and write files there with plain POSIX calls (so a test does not check the
// file classes with themselves).
#pragma once

#include "testfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class FileTestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testsupport::TestFolder>("tvk_core_files");
        root = m_folder->Path();
    }
    void TearDown() override { ASSERT_TRUE(m_folder->Remove()); }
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

private:
    std::unique_ptr<testsupport::TestFolder> m_folder;
};
