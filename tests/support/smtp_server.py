#!/usr/bin/python3
"""A local mail server for the tests of the host's e-mail alerts, on Debian's aiosmtpd.

It listens on --host (127.0.0.1 by default) at a port the system chooses and writes that port into --port-file once it accepts
connections. Every message it takes is written to --folder as NUMBER.json: the envelope, whether the session
was under TLS and authenticated, and the message's headers and text as a mail reader decodes them.

--tls starttls offers STARTTLS and requires it before MAIL; --tls implicit speaks TLS from the first byte
(smtps); --tls none is plain. With --user and --password, AUTH is required and only these credentials pass.
--refuse 535 refuses every login; --refuse 550 refuses every recipient.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tls", choices=["starttls", "implicit", "none"], default="starttls")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", choices=["535", "550"])
    return parser.parse_args()


class Recorder:
    def __init__(self, options):
        self.options = options
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.options.refuse == "550":
            return "550 5.1.1 Recipient address rejected: mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            # STARTTLS sets the session's ssl; implicit TLS shows on the connection itself.
            "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
            "authenticated": bool(session.authenticated),
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "raw_subject": email.message_from_bytes(envelope.content, policy=email.policy.compat32)["Subject"],
            "date": str(message["Date"]),
            "message_id": str(message["Message-ID"]),
            "content_type": message.get_content_type(),
            "body": message.get_content(),
            "raw": envelope.content.decode("ascii", "replace"),
        }
        self.count += 1
        path = os.path.join(self.options.folder, "%d.json" % self.count)
        # Written whole before it gets its name: the test never reads half a message.
        with open(path + ".part", "w", encoding="utf-8") as output:
            json.dump(record, output, ensure_ascii=False)
        os.rename(path + ".part", path)
        return "250 Message accepted for delivery"


def authenticator(options):
    def check(server, session, envelope, mechanism, auth_data):
        if options.refuse == "535" or not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        passed = auth_data.login.decode() == options.user and auth_data.password.decode() == options.password
        return AuthResult(success=passed, handled=False)

    return check


def tls_context(options):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(options.cert, options.key)
    return context


async def serve(options):
    loop = asyncio.get_running_loop()
    recorder = Recorder(options)
    context = tls_context(options) if options.tls != "none" else None
    credentials = options.user is not None

    def session():
        return SMTP(
            recorder,
            hostname="mail.test",
            tls_context=context if options.tls == "starttls" else None,
            require_starttls=options.tls == "starttls",
            auth_required=credentials,
            auth_require_tls=options.tls != "none",
            authenticator=authenticator(options) if credentials else None,
            loop=loop,
        )

    server = await loop.create_server(
        session, host=options.host, port=0, ssl=context if options.tls == "implicit" else None
    )
    port = server.sockets[0].getsockname()[1]
    with open(options.port_file + ".part", "w", encoding="ascii") as output:
        output.write(str(port))
    os.rename(options.port_file + ".part", options.port_file)
    await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(serve(arguments()))
