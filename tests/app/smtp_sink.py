"""A real SMTP server on 127.0.0.1 for the mail tests.

Usage: smtp_sink.py OUTDIR [--auth USER:PASSWORD]

Listens on a free port, prints "PORT <n>" once it accepts connections, and
writes every message it receives to OUTDIR as <n>.eml (the bytes as received)
and <n>.json (envelope and the message as Python's own parser reads it, so the
tests check our mail against an independent reader). With --auth, mail is
accepted only after AUTH with that user and password. Stops when its standard
input closes, so it never outlives the test that started it.
"""

import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "login": (session.auth_data.login.decode()
                      if isinstance(session.auth_data, LoginPassword) else None),
            "subject": str(msg.get("Subject", "")),
            "from": str(msg.get("From", "")),
            "to": str(msg.get("To", "")),
            "date": str(msg.get("Date", "")),
            "mime_version": str(msg.get("MIME-Version", "")),
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset(),
            "headers": list(msg.keys()),
            "body": body.get_content() if body is not None else None,
            "defects": [type(d).__name__ for d in msg.defects]
            + [type(d).__name__ for h in msg.values() for d in getattr(h, "defects", [])],
        }
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        # Written under another name and renamed, so a reader never sees half.
        with open(base + ".json.part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(base + ".json.part", base + ".json")
        return "250 Message accepted for delivery"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--auth")
    args = parser.parse_args()

    # AUTH without TLS is intended on loopback; keep the test output quiet.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Sink(args.outdir)

    options = {}
    if args.auth:
        user, password = args.auth.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword)
                  and auth_data.login == user.encode()
                  and auth_data.password == password.encode())
            return AuthResult(success=ok, handled=False, auth_data=auth_data)

        options = dict(authenticator=authenticator, auth_required=True,
                       auth_require_tls=False)

    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(handler, hostname="sink.test", loop=loop, **options),
        host="127.0.0.1", port=0))
    port = server.sockets[0].getsockname()[1]

    def stdin_ready():
        if not sys.stdin.buffer.read1(4096):
            loop.stop()

    loop.add_reader(sys.stdin.fileno(), stdin_ready)
    print(f"PORT {port}", flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
