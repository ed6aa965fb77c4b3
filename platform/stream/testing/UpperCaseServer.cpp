/*
 * Runs an embedded Python script as a child process and talks to it over one pipe. The script
 * prints two lines: its port, which the constructor reads, and later the byte count, which
 * received() reads.
 */
#include "platform/stream/testing/UpperCaseServer.h"

#include <cstdlib>
#include <fstream>

namespace platform::stream::testing {

namespace {

// Binding to port 0 lets the system pick a free port. `received` is set only once reading has
// finished, so a failed handshake reports 0. For "reset", lingering with a zero timeout makes
// close send a TCP reset.
const char* kServer = R"(
import socket, ssl, struct, sys
cert, key = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
conn, _ = listener.accept()
received = 0
try:
    if cert != '-':
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        conn = context.wrap_socket(conn, server_side=True)
    data = b''
    while not data.endswith(b'quit') and not data.endswith(b'reset'):
        piece = conn.recv(65536)
        if not piece:
            break
        data += piece
    received = len(data)
    if data.endswith(b'reset'):
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        conn.close()
    else:
        conn.sendall(data.upper())
        conn.close()
except (ssl.SSLError, OSError):
    pass
print('received', received, flush=True)
)";

}  // namespace

UpperCaseServer::UpperCaseServer(const std::filesystem::path& folder,
                                 const std::string& certificate, const std::string& key) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "upper-case-server.py") << kServer;
  const std::string command = "python3 '" + (folder / "upper-case-server.py").string() + "' '" +
                              certificate + "' '" + key + "'";
  pipe_ = ::popen(command.c_str(), "r");
  char line[64] = {};
  // Blocks until the script is listening, so a client can connect as soon as the constructor
  // returns. port_ stays 0 if no line comes.
  if (pipe_ && std::fgets(line, sizeof line, pipe_)) port_ = std::atoi(line);
}

UpperCaseServer::~UpperCaseServer() {
  // pclose waits for the script to exit.
  if (pipe_) ::pclose(pipe_);
}

// Gives the count once: a second call finds the pipe at its end and returns -1.
int UpperCaseServer::received() {
  char line[64] = {};
  int count = -1;
  if (pipe_ && std::fgets(line, sizeof line, pipe_)) std::sscanf(line, "received %d", &count);
  return count;
}

}  // namespace platform::stream::testing
