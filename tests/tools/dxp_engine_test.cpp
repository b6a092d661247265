#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/socket.h"

// The tools run as processes of the build machine: not in a Windows build.
#ifndef _WIN32
namespace {

// dxp_engine as the initiator of a two-game match (one start position, both
// colours) against a scripted peer; the exit code says whether the match
// played its games.
struct InitiatorCase {
    const char* name;
    const char* script;  // after "listen PORT"
    int exit_code;
};

const InitiatorCase initiator_cases[] = {
    {"RefusedRequest", "expect R.* 180000\nsend AOther                           1\nexpect_closed 180000\n", 1},
    {"PeerClosesBeforeAnyGame", "expect R.* 180000\nclose\n", 1},
    {"PeerLeavesAfterTheFirstGame",
     "expect R.* 180000\nsend AOther                           0\nsend E20\nskip_to E00 180000\n"
     "expect R.* 180000\nclose\n",
     1},
    {"BothGamesPlayed",
     "expect R.* 180000\nsend AOther                           0\nsend E20\nskip_to E00 180000\n"
     "expect R.* 180000\nsend AOther                           0\nsend E20\nskip_to E00 180000\n"
     "expect_closed 180000\n",
     0},
};

void PrintTo(const InitiatorCase& c, std::ostream* os) { *os << c.name; }

class DxpEngineInitiator : public ::testing::TestWithParam<InitiatorCase> {};

// A port nobody listens on now (the system's choice, given up again).
uint16_t free_port() {
    OsSocket s;
    if (os_tcp_listen(0, &s) != OS_SOCKET_OK) return 0;
    uint16_t port = os_socket_local_port(&s);
    os_socket_close(&s);
    return port;
}

TEST_P(DxpEngineInitiator, ExitCodeSaysWhetherTheMatchPlayedItsGames) {
    const InitiatorCase& c = GetParam();
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/dxp_engine_test_" + c.name + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string tools = std::string(VELMORA_BINARY_DIR) + "/tools/";
    const uint16_t port = free_port();
    ASSERT_NE(port, 0);
    std::ofstream(dir + "/peer.dxp") << "listen " << port << "\n" << c.script;
    ASSERT_EQ(std::system((tools + "dxp_engine --write-ballots 2 1 " + dir + "/one.pdn >/dev/null").c_str()), 0);
    const std::string command = "cd " + dir + " && { " + tools + "dxp_peer peer.dxp >peer.log 2>&1 & p=$!; " + tools +
                                "dxp_engine --connect 127.0.0.1 --port " + std::to_string(port) +
                                " --ballots one.pdn --book-mode 0 --wld none --data . --weights " +
                                VELMORA_SOURCE_DIR + "/data/weights.bin >engine.log 2>&1; rc=$?; wait $p; exit $rc; }";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << std::ifstream(dir + "/engine.log").rdbuf();
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Matches, DxpEngineInitiator, ::testing::ValuesIn(initiator_cases),
                         [](const ::testing::TestParamInfo<InitiatorCase>& i) { return std::string(i.param.name); });

}  // namespace
#endif
