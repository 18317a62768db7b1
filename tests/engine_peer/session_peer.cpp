// A second program on a database file, driven by a test through its standard
// input: it opens the file with a server of its own, logs on and answers one
// command per line.
//   exec SQL      -> "OK rows" or "ERR code"
//   query SQL     -> "ROW a\tb..." lines, then "END" (or "ERR code")
//   commit        -> "OK 0" or "ERR code"
//   logon USER PASSWORD -> "READY sid serial" (or "ERR code"): a further
//                    session, which the commands after it use
// "\n" in SQL stands for a line break. It starts by printing "READY sid
// serial" (or "ERR code" when it cannot log on).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

using namespace qm::engine;

namespace {

void say(const std::string& line) {
  std::cout << line << '\n';
  std::cout.flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: session_peer DATABASE USER PASSWORD\n";
    return 2;
  }
  ServerOptions options = Server::defaultOptions();
  options.passwordIterations = 1000;  // as the tests' own servers
  options.lockTimeout = std::chrono::milliseconds(300);
  std::shared_ptr<Server> server;
  std::vector<std::unique_ptr<Session>> sessions;
  ClientInfo client;
  client.program = "session_peer";
  client.processId = ::getpid();
  auto logon = [&](const std::string& user, const std::string& password) {
    sessions.push_back(server->logon(user, password, ConnectMode::Normal, client));
    say("READY " + std::to_string(sessions.back()->sid()) + " " + std::to_string(sessions.back()->serial()));
  };
  try {
    server = Server::openFile(argv[1], options);
    logon(argv[2], argv[3]);
  } catch (const OraError& e) {
    say("ERR " + std::to_string(e.code()));
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    auto space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::string sql = space == std::string::npos ? std::string() : line.substr(space + 1);
    for (std::size_t at; (at = sql.find("\\n")) != std::string::npos;) sql.replace(at, 2, "\n");
    try {
      Session* session = sessions.back().get();
      if (verb == "logon") {
        auto blank = sql.find(' ');
        logon(sql.substr(0, blank), blank == std::string::npos ? std::string() : sql.substr(blank + 1));
      } else if (verb == "exec") {
        auto st = session->prepare(sql);
        st->execute();
        say("OK " + std::to_string(st->rowsProcessed()));
      } else if (verb == "query") {
        auto st = session->prepare(sql);
        st->execute();
        std::vector<Value> row;
        while (st->fetch(row)) {
          std::string out = "ROW ";
          for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "\t" : "") + row[i].toString();
          say(out);
        }
        say("END");
      } else if (verb == "commit") {
        session->commit();
        say("OK 0");
      } else {
        say("ERR 900");
      }
    } catch (const OraError& e) {
      say("ERR " + std::to_string(e.code()));
    }
  }
  return 0;
}
