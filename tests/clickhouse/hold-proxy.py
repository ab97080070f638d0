#!/usr/bin/env python3
"""An HTTP proxy on 127.0.0.1 for the tests of a killed load: it passes
requests on to a ClickHouse server and holds, unanswered, the first
request whose first line holds PATTERN, writing HELD_FILE when it does.

Usage: hold-proxy.py PORT_FILE UPSTREAM_PORT PATTERN HELD_FILE
The port it listens on goes into PORT_FILE."""
import os
import socket
import socketserver
import sys
import threading
import time

port_file, upstream_port, pattern, held_file = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode(), sys.argv[4]
held = threading.Event()


def read_request(stream):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = stream.recv(65536)
        if not chunk:
            return None
        head += chunk
    end = head.index(b"\r\n\r\n") + 4
    header, body = head[:end], head[end:]
    length = 0
    for line in header.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = stream.recv(min(1 << 20, length - len(body)))
        if not chunk:
            return None
        body += chunk
    # One request per connection upstream: its end is where it closes.
    lines = [l for l in header.split(b"\r\n") if not l.lower().startswith(b"connection:")]
    header = b"\r\n".join(lines[:-2]) + b"\r\nConnection: close\r\n\r\n"
    return header, body


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        while True:
            request = read_request(self.request)
            if request is None:
                return
            header, body = request
            if pattern in header.split(b"\r\n")[0] and not held.is_set():
                held.set()
                with open(held_file, "w") as f:
                    f.write("held\n")
                # Unanswered until the test ends it.
                for _ in range(600):
                    time.sleep(0.1)
                return
            with socket.create_connection(("127.0.0.1", upstream_port)) as upstream:
                upstream.sendall(header + body)
                while True:
                    chunk = upstream.recv(1 << 20)
                    if not chunk:
                        break
                    self.request.sendall(chunk)
            return


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()
