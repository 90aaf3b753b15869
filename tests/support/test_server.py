#!/usr/bin/env python3
"""The tests' HTTPS server: serves the small test web application, records
what the page reports, and plays the update server in any way a test asks.

Prints "PORT <n>" once it listens. Control:
  POST /control/manifest   body: {"status": 200, "body": "...", "mode": "normal|stall|trickle"}
  POST /control/hold-start-page, /control/release-start-page
  POST /control/hold-answers, /control/release-answers
                           GET /held-answer waits from the one until the other
  POST /control/reset-start-page, /control/serve-start-page   start pages answered with a reset
                                  connection (as a server that is down), or again
                           the start page's answers wait from the one until the other
  GET  /control/reports    every report the page sent, as a JSON list
  GET  /control/requests   every request path the server saw, as a JSON list
"""
import argparse
import json
import os
import socket
import struct
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

state = {"reports": [], "requests": [], "commands": [],
         "manifest": {"status": 404, "body": "not found", "mode": "normal"}}
lock = threading.Lock()
# Set while start pages may be answered; a test clears it to hold a slow first load.
start_page_released = threading.Event()
start_page_released.set()
# Set while /held-answer may be answered.
answers_released = threading.Event()
answers_released.set()
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "webapp")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="text/html; charset=utf-8", extra=None):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path = self.path.split("?")[0].split("#")[0]
        if path == "/commands":
            # Commands for a page that asks for them (the day benchmark): those after ?after=N.
            after = int((self.path.split("after=", 1) + ["0"])[1].split("&")[0] or 0)
            with lock:
                listed = [[i + 1, c] for i, c in enumerate(state["commands"]) if i + 1 > after]
            return self.send_body(200, json.dumps(listed), "application/json")
        with lock:
            # Requests over plain http are marked, so a test can tell they were made.
            state["requests"].append(self.path if isinstance(self.connection, ssl.SSLSocket) else "http:" + self.path)
        if path == "/control/reports":
            with lock:
                return self.send_body(200, json.dumps(state["reports"]), "application/json")
        if path == "/control/requests":
            with lock:
                return self.send_body(200, json.dumps(state["requests"]), "application/json")
        if path == "/downloads/version.json":
            return self.manifest()
        if path == "/proxy.pac":
            with lock:
                return self.send_body(200, state.get("pac", ""), "application/x-ns-proxy-autoconfig")
        if path == "/missing":
            return self.send_body(404, "<html><body><h1>Not here</h1></body></html>")
        # Answers that never replace the page that is shown.
        if path == "/redirect-outside":
            return self.send_body(302, "", extra={"Location": "https://example.org/redirected"})
        if path == "/loop":
            # Its https form sends the browser to its plain-http form, for ever.
            return self.send_body(302, "", extra={"Location": "http://meet.korvel.ru/loop"})
        if path == "/no-content":
            return self.send_body(204, b"")
        if path == "/attachment":
            return self.send_body(200, b"attached bytes", "application/octet-stream",
                                  {"Content-Disposition": 'attachment; filename="report.bin"'})
        if path == "/attachment-cut":
            # Promises a megabyte, sends a little and closes: the engine interrupts the download.
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="cut.bin"')
            self.send_header("Content-Length", "1048576")
            self.end_headers()
            self.wfile.write(b"x" * 4096)
            self.wfile.flush()
            self.close_connection = True
            return
        if path == "/held-answer":
            answers_released.wait(120)
            return self.send_body(200, "{}", "application/json")
        if path == "/" and state.get("reset_start_page"):
            # A reset connection, as from a server or a network that is down.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        if path == "/":
            start_page_released.wait(120)
            with lock:
                no_content = state.get("start_page_no_content", 0)
                state["start_page_no_content"] = max(0, no_content - 1)
            if no_content:
                # A start page that shows no document (POST /control/start-page-no-content).
                return self.send_body(204, b"")
        name = "index.html" if path in ("/", "") or not path.endswith((".html", ".js")) else path.lstrip("/")
        file = os.path.normpath(os.path.join(ROOT, name))
        if not file.startswith(os.path.normpath(ROOT)) or not os.path.isfile(file):
            return self.send_body(404, "<html><body>missing</body></html>")
        with open(file, "rb") as f:
            ctype = "text/javascript" if file.endswith(".js") else "text/html; charset=utf-8"
            self.send_body(200, f.read(), ctype)

    def manifest(self):
        with lock:
            m = dict(state["manifest"])
        body = m["body"].encode("latin-1") if m.get("latin1") else m["body"].encode("utf-8")
        if m["mode"] == "padded":
            # The manifest followed by 2 MiB of white space: still valid JSON.
            body += b" " * (2 * 1024 * 1024)
        if m["mode"] == "cut":
            # The whole manifest, but the connection closes before the length promised.
            self.send_response(m["status"])
            self.send_header("Content-Length", str(len(body) + 100))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            return
        if m["mode"] == "stall":
            self.send_response(m["status"])
            self.send_header("Content-Length", str(len(body) + 100))
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
            return
        if m["mode"] == "trickle":
            self.send_response(m["status"])
            self.send_header("Content-Length", "60")
            self.end_headers()
            for _ in range(60):
                try:
                    self.wfile.write(b" ")
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(1)
            return
        self.send_body(m["status"], body, "application/json")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?")[0]
        if path == "/control/manifest":
            with lock:
                state["manifest"] = json.loads(body)
            return self.send_body(200, "{}", "application/json")
        if path == "/control/hold-start-page":
            start_page_released.clear()
            return self.send_body(200, "{}", "application/json")
        if path == "/control/release-start-page":
            start_page_released.set()
            return self.send_body(200, "{}", "application/json")
        if path == "/control/hold-answers":
            answers_released.clear()
            return self.send_body(200, "{}", "application/json")
        if path == "/control/release-answers":
            answers_released.set()
            return self.send_body(200, "{}", "application/json")
        if path in ("/control/reset-start-page", "/control/serve-start-page"):
            with lock:
                state["reset_start_page"] = path.endswith("reset-start-page")
            return self.send_body(200, "{}", "application/json")
        if path == "/control/start-page-no-content":
            with lock:
                state["start_page_no_content"] = 1
            return self.send_body(200, "{}", "application/json")
        if path == "/control/command":
            with lock:
                state["commands"].append(json.loads(body))
                count = len(state["commands"])
            return self.send_body(200, json.dumps(count), "application/json")
        if path == "/control/pac":
            # The proxy auto-configuration script served at /proxy.pac.
            with lock:
                state["pac"] = json.loads(body)
            return self.send_body(200, "{}", "application/json")
        if path == "/report":
            with lock:
                state["reports"].append(json.loads(body or b"null"))
            return self.send_body(200, "{}", "application/json")
        self.send_body(404, "{}", "application/json")


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Browsers drop connections mid-handshake all the time; that is no test failure.
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--http-port", type=int, default=0)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    server = QuietServer((args.bind, args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    # A plain-http listener on its own port, for the tests of insecure content.
    plain = QuietServer((args.bind, args.http_port), Handler)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    # Never outlive the test that started it: an orphan would hold the test's output open.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    print("PORT", server.server_address[1], "HTTP", plain.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
