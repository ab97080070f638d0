#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 that answers every request with status 200
and what no ClickHouse query asks for, for the tests of what the loader
does with such answers. It ends by itself after a minute.

Usage: wrong-answers.py MODE PORT_FILE
MODE: junk (a line of text), empty (nothing), endless (bytes that go on
up to 2 GiB, or until the client goes away). The port it listens on goes
into PORT_FILE."""
import http.server
import socketserver
import sys
import threading

mode, port_file = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        while length > 0:
            got = self.rfile.read(min(length, 1 << 20))
            if not got:
                break
            length -= len(got)
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.end_headers()
        if mode == "junk":
            self.wfile.write(b"<html>Welcome to the proxy</html>\n")
        elif mode == "endless":
            chunk = b"x" * (1 << 20)
            try:
                for _ in range(2048):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".part", port_file)
threading.Timer(60, server.shutdown).start()
server.serve_forever()
