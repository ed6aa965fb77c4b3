#!/usr/bin/python3
"""A stand-in for the online recognition server, for tests on 127.0.0.1.

Serves one connection over TLS (certificate and key given), reads the
chunked multipart request strictly (h11 for the head and the framing, the
email package for the multipart body), answers once the request has ended
with two partial results and a final one carrying a translation, written in
pieces cut at random byte positions, and writes what it saw to a JSON file:
whether the request passed its checks, the problems found and the audio part
sizes. Credentials are never written.

Usage: fake-recognition-server.py CERT KEY RECORD.json
Prints the port it listens on, then serves and exits.

       fake-recognition-server.py --check FILE...
Checks captured request streams the same way, without serving; exits 1 and
names the file when one fails.
"""

import email
import email.policy
import json
import random
import socket
import ssl
import sys

import h11

REQUEST_DATA_KEYS = {"appKey", "appId", "backend", "uId", "inCodec", "outCodec", "cmdName",
                     "appName", "appVersion", "language", "carrier", "deviceModel", "cmdDict"}
BOUNDARY = "fake-recognition-7d2a"


def response_bytes():
    parts = [
        {"transcriptions": ["hello"], "confidences": [610], "final_response": 0},
        {"transcriptions": ["hello wor", "hello world"], "confidences": [500, 700],
         "final_response": 0},
        {"transcriptions": ["hello world"], "confidences": [875], "final_response": 1,
         "translation": {"source": {"text": "hello world"}, "target": {"text": "hallo Welt"}}},
    ]
    body = b""
    for part in parts:
        body += (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"QueryResult\"\r\n"
                 "Content-Type: application/json; charset=utf-8\r\n\r\n").encode()
        body += json.dumps(part).encode() + b"\r\n"
    body += f"--{BOUNDARY}--\r\n".encode()
    out = ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
           f"Content-Type: multipart/form-data; boundary={BOUNDARY}\r\n\r\n").encode()
    for start in range(0, len(body), 300):
        piece = body[start:start + 300]
        out += b"%X\r\n" % len(piece) + piece + b"\r\n"
    return out + b"0\r\n\r\n"


def check(request, body):
    problems = []
    headers = {name.decode().lower(): value.decode() for name, value in request.headers}
    if request.method != b"POST" or request.target != b"/NmspServlet/":
        problems.append("request line")
    if headers.get("transfer-encoding") != "chunked":
        problems.append("not chunked")
    content_type = headers.get("content-type", "")
    if "boundary=" not in content_type:
        problems.append("no boundary")
    message = email.message_from_bytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body,
                                       policy=email.policy.HTTP)
    parts = list(message.iter_parts()) if message.is_multipart() else []
    names = [part.get_param("name", header="content-disposition") for part in parts]
    audio = []
    if names[:2] != ["RequestData", "DictParameter"]:
        problems.append(f"first parts {names[:2]}")
    else:
        data = json.loads(parts[0].get_payload(decode=True))
        if set(data) != REQUEST_DATA_KEYS:
            problems.append("RequestData keys")
    for part, name in zip(parts[2:], names[2:]):
        if name != "ConcludingAudioParameter":
            problems.append(f"part {name}")
            continue
        # The CR LF after the samples belongs to the next delimiter.
        audio.append(len(part.get_payload(decode=True)))
    if any(size > 3000 or size <= 0 for size in audio):
        problems.append(f"audio part sizes {audio}")
    return problems, audio


def read_request(data):
    """The request and its de-chunked body from captured bytes, strictly."""
    server = h11.Connection(our_role=h11.SERVER)
    server.receive_data(data)
    server.receive_data(b"")
    request, body = None, b""
    while True:
        event = server.next_event()
        if isinstance(event, h11.Request):
            request = event
        elif isinstance(event, h11.Data):
            body += bytes(event.data)
        elif isinstance(event, h11.EndOfMessage):
            return request, body
        else:
            raise h11.RemoteProtocolError(f"request ended early at {event}")


def check_files(paths):
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        try:
            request, body = read_request(data)
            problems, _ = check(request, body)
        except h11.RemoteProtocolError as error:
            problems = [f"framing: {error}"]
        if problems:
            print(f"{path}: {problems}")
            return 1
    print(f"{len(paths)} requests accepted")
    return 0


def main():
    if sys.argv[1] == "--check":
        sys.exit(check_files(sys.argv[2:]))
    cert, key, record = sys.argv[1:4]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    raw, _ = listener.accept()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    conn = context.wrap_socket(raw, server_side=True)
    server = h11.Connection(our_role=h11.SERVER)
    request, body, problems = None, b"", []
    try:
        while True:
            event = server.next_event()
            if event is h11.NEED_DATA:
                data = conn.recv(65536)
                if not data:
                    problems.append("connection ended before the request")
                    break
                server.receive_data(data)
            elif isinstance(event, h11.Request):
                request = event
            elif isinstance(event, h11.Data):
                body += bytes(event.data)
            elif isinstance(event, h11.EndOfMessage):
                break
    except h11.RemoteProtocolError as error:
        problems.append(f"framing: {error}")
    audio = []
    if request is not None and not problems:
        found, audio = check(request, body)
        problems += found
        answer = response_bytes()
        at = 0
        rng = random.Random()
        while at < len(answer):
            step = rng.randint(1, 97)
            conn.sendall(answer[at:at + step])
            at += step
    conn.close()
    with open(record, "w") as f:
        json.dump({"ok": not problems and request is not None, "problems": problems,
                   "audioParts": audio, "audioBytes": sum(audio)}, f)


if __name__ == "__main__":
    main()
