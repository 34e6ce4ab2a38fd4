/*
 * Runs the zenity-backed file dialog against a shell script and checks both directions: the
 * arguments it passes and how it reads the answer. A test creates the fake, builds a dialog on its
 * path, sets the output and exit status with answer(), and then opens a dialog. The answer travels
 * to the script through environment variables, and the arguments come back through a log file that
 * args() reads. The log holds the latest run, so it has to be read before the next dialog opens.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A stand-in for zenity: it writes each argument on its own line to
// $FAKE_DIALOG_LOG, prints $FAKE_DIALOG_OUTPUT and exits with
// $FAKE_DIALOG_STATUS.
class FakeDialogProgram {
 public:
  // Writes the script into a folder of its own. Its first command empties the log, so arguments of
  // an earlier run don't mix with those of the next. It prints each argument with printf '%s\n',
  // which leaves backslashes and percent signs in them alone.
  FakeDialogProgram() {
    dir_ = fs::temp_directory_path() /
           ("kestrune-dialog-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    program_ = dir_ / "fake-zenity";
    std::ofstream(program_) << "#!/bin/sh\n"
                               ": > \"$FAKE_DIALOG_LOG\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_DIALOG_LOG\"; done\n"
                               "printf '%s\\n' \"$FAKE_DIALOG_OUTPUT\"\n"
                               "exit \"${FAKE_DIALOG_STATUS:-0}\"\n";
    ::chmod(program_.c_str(), 0755);
    ::setenv("FAKE_DIALOG_LOG", (dir_ / "args").c_str(), 1);
  }
  ~FakeDialogProgram() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The values stay in the environment of the whole test process until the next call, so one
  // answer can serve several dialogs in a row.
  void answer(const std::string& output, int status = 0) {
    ::setenv("FAKE_DIALOG_OUTPUT", output.c_str(), 1);
    ::setenv("FAKE_DIALOG_STATUS", std::to_string(status).c_str(), 1);
  }
  // Gives one entry for each line of the log, so an argument that held a line break would come
  // back as two.
  std::vector<std::string> args() const {
    std::ifstream in(dir_ / "args");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string program() const { return program_.string(); }

 private:
  fs::path dir_, program_;
};

}  // namespace

TEST(FileDialog, OpenOneFileIsTitledOffersTheFilterAndReturnsTheChoice) {
  FakeDialogProgram fake;
  auto dialog = make_zenity_file_dialog(fake.program());
  fake.answer("/home/u/Фото/кот.png");
  // The extensions are given bare; the dialog code adds "*." to each and puts the filter's name
  // and a bar in front.
  auto chosen = dialog->open_file("Выберите изображение", FileDialogFilter{"Фото", {"jpg", "jpeg", "png", "webp", "gif"}});
  EXPECT_EQ(chosen, "/home/u/Фото/кот.png");
  EXPECT_EQ(fake.args(), (std::vector<std::string>{"--file-selection", "--title=Выберите изображение",
                                                   "--file-filter=Фото | *.jpg *.jpeg *.png *.webp *.gif"}));
}

TEST(FileDialog, CancelGivesNothing) {
  FakeDialogProgram fake;
  auto dialog = make_zenity_file_dialog(fake.program());
  // Exit status 1 is the cancel. The script still prints an empty line, which must not turn into
  // an empty path or a list with one empty entry.
  fake.answer("", 1);
  EXPECT_FALSE(dialog->open_file("Файл", std::nullopt));
  EXPECT_TRUE(dialog->open_files("Файлы").empty());
  EXPECT_FALSE(dialog->save_file("Сохранить", "a.txt"));
}

TEST(FileDialog, SeveralFilesComeBackWhateverTheirNamesHold) {
  FakeDialogProgram fake;
  auto dialog = make_zenity_file_dialog(fake.program());
  // The paths are parted by the byte 0x1f, so the space and the bar inside the names must survive.
  // The line break that the script adds at the end must not stick to "/c/plain".
  fake.answer("/a/with space.txt\x1f/b/pipe|name.zip\x1f/c/plain");
  EXPECT_EQ(dialog->open_files("Прикрепить файлы"),
            (std::vector<std::string>{"/a/with space.txt", "/b/pipe|name.zip", "/c/plain"}));
  EXPECT_EQ(fake.args().at(1), "--title=Прикрепить файлы");
  EXPECT_EQ(fake.args().at(2), "--multiple");
}

TEST(FileDialog, ProposedNameTravelsAsOneArgumentNeverThroughAShell) {
  FakeDialogProgram fake;
  auto dialog = make_zenity_file_dialog(fake.program());
  fake.answer("/tmp/out.txt");
  // Inside a single-quoted shell word the first quote would end the word and the touch command
  // would run. Passed as one argument, the text arrives unchanged.
  std::string hostile = "x'; touch /tmp/kestrune-pwned; echo '$(id).txt";
  EXPECT_EQ(dialog->save_file("Сохранить файл", hostile), "/tmp/out.txt");
  auto args = fake.args();
  EXPECT_EQ(args, (std::vector<std::string>{"--file-selection", "--title=Сохранить файл", "--save",
                                            "--confirm-overwrite", "--filename=" + hostile}));
  // The file would exist if a shell had interpreted the name on the way.
  EXPECT_FALSE(fs::exists("/tmp/kestrune-pwned"));
}

TEST(FileDialog, MissingProgramIsACancel) {
  // With no such program to run, the result is the same as when the user closes the dialog.
  auto dialog = make_zenity_file_dialog("/nonexistent/zenity");
  EXPECT_FALSE(dialog->open_file("Файл", std::nullopt));
  EXPECT_TRUE(dialog->open_files("Файлы").empty());
}
