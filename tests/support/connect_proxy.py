#!/usr/bin/python3
"""A forwarding proxy for the tests: HTTP CONNECT tunnels on loopback, as a
company proxy offers them. Prints "READY <port>", then one line per tunnel asked
for: "CONNECT <host:port> user=<user or -> ua=<User-Agent>" when it was opened,
"DENIED <host:port> user=<user or ->" when a login was missing or wrong.

Usage: connect_proxy.py [--auth USER:PASSWORD]
With --auth, a tunnel needs Basic credentials (Proxy-Authorization).
"""
import argparse
import base64
import select
import socket
import socketserver
import sys


class Tunnel(socketserver.StreamRequestHandler):
    def handle(self):
        while True:
            request = self.rfile.readline(65536).decode("latin-1").strip()
            if not request:
                return
            headers = {}
            while True:
                line = self.rfile.readline(65536).decode("latin-1").rstrip("\r\n")
                if not line:
                    break
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            method, target = (request.split() + ["", ""])[:2]
            if method != "CONNECT":
                self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            user, password = "-", None
            given = headers.get("proxy-authorization", "")
            if given.lower().startswith("basic "):
                try:
                    user, _, password = base64.b64decode(given[6:]).decode().partition(":")
                except ValueError:
                    user, password = "?", ""
            if self.server.auth and (user, password) != self.server.auth:
                print("DENIED %s user=%s" % (target, user), flush=True)
                self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 b"Proxy-Authenticate: Basic realm=\"Korvel office\"\r\n"
                                 b"Content-Length: 0\r\n\r\n")
                continue  # the client may answer on the same connection
            host, _, port = target.rpartition(":")
            try:
                upstream = socket.create_connection((host, int(port)), timeout=10)
            except (OSError, ValueError):
                self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            print("CONNECT %s user=%s ua=%s" % (target, user, headers.get("user-agent", "-")), flush=True)
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.wfile.flush()
            self.pipe(upstream)
            return

    def pipe(self, upstream):
        client = self.connection
        upstream.settimeout(None)
        try:
            while True:
                readable, _, _ = select.select([client, upstream], [], [], 120)
                if not readable:
                    return
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return
                    (upstream if source is client else client).sendall(data)
        except OSError:
            return
        finally:
            upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--auth")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Tunnel)
    server.auth = tuple(args.auth.split(":", 1)) if args.auth else None
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
