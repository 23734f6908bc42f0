"""A local SMTP server for the tests: takes every message, writes what it
received as JSON (envelope, headers, HTML text, attachments in base64) into
the folder given, one file per message, and prints "PORT <n>" once it listens
on 127.0.0.1. It stops when its standard input closes, or after 120 seconds.
With --login it offers AUTH without TLS, as a careless server would, takes
any user name and password, and writes each login it is given as
login-<n>.json.

    /usr/bin/python3 smtp_sink.py OUT_FOLDER [--login]
"""

import base64
import json
import os
import socket
import sys
import threading
from email import message_from_bytes, policy

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        message = message_from_bytes(envelope.content, policy=policy.default)
        html = None
        attachments = []
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename() or part.get_content_disposition() == "attachment":
                attachments.append({
                    "filename": part.get_filename(),
                    "type": part.get_content_type(),
                    "data": base64.b64encode(part.get_payload(decode=True)).decode(),
                })
            elif part.get_content_type() == "text/html":
                charset = part.get_content_charset() or "utf-8"
                html = part.get_payload(decode=True).decode(charset)
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "headers": {name: str(value) for name, value in message.items()},
            "html": html,
            "attachments": attachments,
        }
        with self.lock:
            self.count += 1
            path = os.path.join(self.folder, "%d.json" % self.count)
        with open(path + ".part", "w") as out:
            json.dump(summary, out)
        os.rename(path + ".part", path)
        return "250 Message accepted"


class Logins:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def __call__(self, server, session, envelope, mechanism, auth_data):
        self.count += 1
        login = getattr(auth_data, "login", b"") or b""
        password = getattr(auth_data, "password", b"") or b""
        path = os.path.join(self.folder, "login-%d.json" % self.count)
        with open(path + ".part", "w") as out:
            json.dump({"mechanism": mechanism, "login": login.decode(errors="replace"),
                       "password": password.decode(errors="replace")}, out)
        os.rename(path + ".part", path)
        return AuthResult(success=True)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    folder = sys.argv[1]
    port = free_port()
    options = {}
    if "--login" in sys.argv[2:]:
        options = {"authenticator": Logins(folder), "auth_require_tls": False}
    controller = Controller(Sink(folder), hostname="127.0.0.1", port=port, **options)
    controller.start()
    print("PORT %d" % port, flush=True)
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    stop.wait(120)
    controller.stop()


if __name__ == "__main__":
    main()
