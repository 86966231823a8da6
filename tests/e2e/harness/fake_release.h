#pragma once

#include <filesystem>
#include <string>

namespace marvolin::test {

// The bytes of a file.
std::string fileBytes(const std::filesystem::path& path);

// A new release for the self-update tests that answers "version" with
// `output` and exits with `status`: the fake-release program with the
// trailer it reads (tests/e2e/fake_release.cpp). With `act` ("tty", "fork"
// or "stay") and a path for it, it first misbehaves that way.
std::string fakeRelease(int status, const std::string& output, const std::string& act = "",
                        const std::string& path = "");

}  // namespace marvolin::test
