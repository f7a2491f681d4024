// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary folders of the tests leave nothing behind, read-only folders in them included.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a test makes: a read-only folder holding a file and a read-only folder of its own, a
// folder that cannot even be listed, and a link to a read-only folder outside.
bool makeAndRemove(const std::filesystem::path& outside)
{
    std::filesystem::path made;
    {
        TempDir dir;
        made = dir.path();
        dir.mkdir("Forme/Dentro");
        dir.write("Forme/uno.jpg", "x");
        dir.write("Forme/Dentro/due.jpg", "x");
        dir.mkdir("Chiusa");
        dir.write("Chiusa/tre.jpg", "x");
        std::filesystem::create_symlink(outside, dir.path() / "Fuori");
        if (chmod((made / "Forme/Dentro").c_str(), 0555) != 0 || chmod((made / "Forme").c_str(), 0555) != 0 ||
            chmod((made / "Chiusa").c_str(), 0) != 0 || chmod(made.c_str(), 0555) != 0)
            return false;
    }
    return !std::filesystem::exists(made);
}

}  // namespace

TEST(TestFolders, ReadOnlyFoldersAreRemovedWithWhatTheyHold)
{
    // Root may remove anything: the folders are made and removed by a user without root rights.
    TempDir outside;
    outside.write("resta.jpg", "x");
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (getuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
            _exit(2);
        _exit(makeAndRemove(outside.path()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: something was left behind; 2: could not become nobody";
    // What a link led to is left alone.
    EXPECT_TRUE(std::filesystem::exists(outside.path() / "resta.jpg"));
}
