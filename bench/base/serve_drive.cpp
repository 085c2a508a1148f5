// The local server alone, for wrk: every GET answers a fixed JSON body of BYTES bytes
// with the headers the program's guard adds, and every other path under /f/ serves
// the file FILE (when given) as the program's file routes do. Prints the port once it
// listens and serves until stopped. Usage: serve_drive BYTES [FILE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/http.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BYTES [FILE]\n", argv[0]);
    return 2;
  }
  const std::string body(size_t(std::atol(argv[1])), 'x');
  const std::string file = argc > 2 ? argv[2] : "";
  ov::http::Mux mux;
  mux.handle("/", [&](const ov::http::Request& req, ov::http::Response& res) {
    res.setHeader("X-Frame-Options", "DENY");
    res.setHeader("Content-Security-Policy", "frame-ancestors 'none'");
    res.setHeader("X-Content-Type-Options", "nosniff");
    if (!file.empty() && req.path.starts_with("/f/")) return res.file(req, file);
    res.send("application/json", body);
  });
  ov::http::Server srv(mux.handler());
  if (!srv.bind("127.0.0.1:0")) {
    std::fprintf(stderr, "%s\n", srv.error().c_str());
    return 1;
  }
  std::printf("%d\n", srv.port());
  std::fflush(stdout);
  return srv.run() ? 0 : 1;
}
