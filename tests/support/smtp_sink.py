#!/usr/bin/python3
"""A real SMTP server on this computer for the mail tests (Debian's aiosmtpd).

It listens on 127.0.0.1 (a free port unless --port names one, so that a test
can stop it and start it again where the program expects it), prints
"ready PORT" once it accepts connections, and writes every message it
accepts into --folder as one JSON file: the envelope, the headers as a mail
reader decodes them, the decoded body and the message as it came. Addresses
given with --refuse are refused with 550 at RCPT; with --login NAME:PASSWORD
it asks for that login (AUTH) and refuses any other with 535. With --mute it
accepts connections and never says a word, like a server that hangs.

Runs with Debian's /usr/bin/python3, which has python3-aiosmtpd. Ends on
SIGTERM or SIGINT, and when its standard input is a pipe, once that closes.
"""

import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import signal
import stat
import sys
import uuid
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = {address.lower() for address in refused}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return f"550 5.1.1 <{address}>: Recipient address rejected: User unknown"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.keep(envelope, session)
        return "250 OK: queued"

    def keep(self, envelope, session):
        raw = envelope.original_content or envelope.content
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None,
            "raw": raw.decode("utf-8", "replace"),
        }
        message = email.message_from_bytes(raw, policy=email.policy.default)
        record["headers"] = {name: str(value) for name, value in message.items()}
        record["subject"] = str(message.get("Subject", ""))
        record["to"] = str(message.get("To", ""))
        record["body"] = message.get_content() if not message.is_multipart() else None
        # Written aside and renamed, so that a reader never sees half a message.
        name = f"{uuid.uuid4().hex}.json"
        partial = os.path.join(self.folder, "." + name)
        with open(partial, "w", encoding="utf-8") as file:
            json.dump(record, file, ensure_ascii=False)
        os.replace(partial, os.path.join(self.folder, name))


def authenticator_for(login):
    name, _, password = login.partition(":")

    def authenticate(server, session, envelope, mechanism, auth_data):
        accepted = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == name
                    and auth_data.password.decode() == password)
        return AuthResult(success=accepted, handled=False, auth_data=auth_data)

    return authenticate


async def listen_silently(reader, writer):
    while await reader.read(4096):
        pass
    writer.close()


async def start_server(arguments):
    if arguments.mute:
        return await asyncio.start_server(listen_silently, "127.0.0.1", arguments.port, reuse_address=True)
    handler = Sink(arguments.folder, arguments.refuse)
    options = {"hostname": "sink.test", "decode_data": False}
    if arguments.login:
        options.update(authenticator=authenticator_for(arguments.login), auth_required=True,
                       auth_require_tls=False)
    loop = asyncio.get_running_loop()
    return await loop.create_server(lambda: SMTP(handler, loop=loop, **options), "127.0.0.1", arguments.port,
                                    reuse_address=True)


async def serve(arguments):
    server = await start_server(arguments)
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(number, stop.set)
    # Started through a pipe, it ends with the test that started it, even one that crashed.
    if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
        loop.add_reader(sys.stdin.fileno(), lambda: os.read(sys.stdin.fileno(), 4096) or stop.set())
    print(f"ready {server.sockets[0].getsockname()[1]}", flush=True)
    await stop.wait()
    server.close()
    await server.wait_closed()


def main():
    # The login without TLS is what the tests ask for; the library warns of it.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", required=True, help="where each accepted message is written")
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    parser.add_argument("--refuse", action="append", default=[], help="an address refused with 550")
    parser.add_argument("--login", help="NAME:PASSWORD the server asks for")
    parser.add_argument("--mute", action="store_true", help="accept connections and never answer")
    arguments = parser.parse_args()
    os.makedirs(arguments.folder, exist_ok=True)
    asyncio.run(serve(arguments))
    return 0


if __name__ == "__main__":
    sys.exit(main())
