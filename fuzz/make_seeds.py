#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/.

Answers recorded from a running agent simulator (give its base URL) plus the
hand-made inputs the tests use for odd answers. Seeds are "<kind>\\n<payload>";
the relay's are "<scenario>\\n<client bytes>\\n=== agent ===\\n<answer bytes>".
Usage: fuzz/make_seeds.py [http://127.0.0.1:PORT]
"""
import json
import pathlib
import sys
import urllib.request

root = pathlib.Path(__file__).resolve().parent / "corpus"


def seed(target, name, kind, payload):
    folder = root / target
    folder.mkdir(parents=True, exist_ok=True)
    if not isinstance(payload, (bytes, str)):
        payload = json.dumps(payload)
    if isinstance(payload, str):
        payload = payload.encode()
    head = (kind + "\n").encode() if kind is not None else b""
    (folder / name).write_bytes(head + payload)


def record(base):
    def get(path):
        return urllib.request.urlopen(base + path, timeout=5).read()

    pc = {"stats": "/stats", "catalog": "/games", "sessions": "/sessions", "activity-log": "/activity/log",
          "activity": "/activity", "running": "/runninggame", "system-info": "/systeminfo"}
    for kind, path in pc.items():
        seed("agent_pc", "sim-" + kind, kind, get(path))
    seed("agent_pc", "sim-apps", "catalog", get("/apps"))
    phone = {"notifications": "/notifications/mirror/history", "sms": "/phone/sms", "calls": "/phone/calls",
             "photos": "/phone/photos/catalog?offset=0&limit=120", "macros": "/macros",
             "macro-catalog": "/apps", "clipboard": "/clipboard/get", "transfer-history": "/files/transfer/history",
             "pairing-code": "/pairing/code"}
    for kind, path in phone.items():
        seed("agent_phone", "sim-" + kind, kind, get(path))
    seed("lan", "sim-ping", "ping", get("/ping"))
    request = urllib.request.Request(base + "/phone/camera/session", method="POST", data=json.dumps(
        {"active": True, "fps": 5, "orientation": 0, "facing": "back", "virtual_cam": False}).encode())
    urllib.request.urlopen(request, timeout=5).read()
    frame = get("/phone/camera/frame")
    seed("live_frame", "sim-camera.jpg", None, frame)
    seed("live_frame", "sim-camera-truncated.jpg", None, frame[:2048])


def png(width, height):
    """A small RGB PNG with a gradient, written by hand."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    rows = b"".join(b"\x00" + b"".join(bytes((x * 8 % 256, y * 8 % 256, 128)) for x in range(width))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def handmade():
    seed("live_frame", "tall.png", None, png(9, 20))
    seed("live_frame", "huge-header.png", None, png(1, 1).replace(b"\x00\x00\x00\x01\x00\x00\x00\x01",
                                                                   b"\x00\x01\x00\x00\x00\x01\x00\x00", 1))
    odd = [None, 1e308, -1, "", "x" * 300, [], {}, True]
    seed("agent_pc", "stats-odd", "stats", {"cpu": "12.5", "ram": None, "cpu_temp": 1e20, "gpu_temp": -273,
                                            "drives": [{"total_gb": 0, "used_gb": 5}, {"percent": "n/a"}, 7]})
    seed("agent_pc", "catalog-odd", "catalog", {"items": [{"name": odd[i], "hours": odd[-i], "last_played": odd[i - 1],
                                                           "icon": "data:image/png;base64,@@", "exe": odd[i]}
                                                          for i in range(len(odd))]})
    seed("agent_pc", "sessions-odd", "sessions", {"active": {"start": "2026-13-45T99:00:00", "pid": 1e20, "type": 3},
                                                  "history": [{"start": -1, "name": []}, "x", {"start": 1e15}]})
    seed("agent_pc", "log-odd", "activity-log", ["[bad] line", "[2026-12-15 10:00:00] | ||src=||away=x", 5, "", "||"])
    seed("agent_pc", "activity-odd", "activity", [{"timestamp": "x", "title": None}, {"ts": 1e300}, []])
    seed("agent_phone", "sms-odd", "sms", {"messages": [{"address": None, "date": "1e400", "type": "2"},
                                                         {"address": " ", "body": ["x"], "date": -5}, 3]})
    seed("agent_phone", "calls-odd", "calls", {"calls": [{"type": 99, "duration": -1, "date": 1e30}, None]})
    seed("agent_phone", "photos-odd", "photos", {"total": 1e12, "items": [{"id": 5}, {}, "x"], "folder": 7})
    seed("agent_phone", "macros-odd", "macros", {"macros": [{"name": "", "actions": [{"type": "wait", "seconds": "x"},
                                                                                    {"type": "launch_app"}, 4]},
                                                             {"actions": {"type": "wait"}}]})
    seed("agent_phone", "notifications-odd", "notifications",
         {"entries": [{"ts": "soon", "is_message": "yes", "app": None}, {"ts": 1e30, "title": {"a": 1}}]})
    seed("lan", "beacon", "beacon", {"service": "velstrom", "agent_id": "pc-1", "port": 5000, "hostname": "desk"})
    seed("lan", "beacon-odd", "beacon", {"service": "velstrom", "agent_id": "", "port": 70000, "hostname": "x" * 500})


def firestore(value):
    """A plain value in the Firestore REST encoding."""
    if value is None:
        return {"nullValue": None}
    if isinstance(value, bool):
        return {"booleanValue": value}
    if isinstance(value, int):
        return {"integerValue": str(value)}
    if isinstance(value, float):
        return {"doubleValue": value}
    if isinstance(value, str):
        if value.startswith("ts:"):
            return {"timestampValue": value[3:]}
        return {"stringValue": value}
    if isinstance(value, list):
        return {"arrayValue": {"values": [firestore(v) for v in value]}}
    return {"mapValue": {"fields": {k: firestore(v) for k, v in value.items()}}}


def document(path, fields):
    name = "projects/velstrom-dev/databases/(default)/documents/" + path
    return {"name": name, "fields": {k: firestore(v) for k, v in fields.items()},
            "createTime": "2026-12-01T10:00:00.123456Z", "updateTime": "2026-12-15T10:00:00Z"}


def cloud():
    docs = {
        "device": document("users/u1/devices/d1", {"name": "Pixel", "type": "mobile", "platform": "android",
                                                   "lastSeen": "ts:2026-12-15T09:59:00Z", "isMain": True}),
        "profile": document("users/u1", {"displayName": "Ada", "username": "ada", "bio": "hi",
                                         "showcase": {"games": [{"id": "620", "name": "Portal 2"}],
                                                      "setupPhotos": ["https://x/y.jpg"], "specs": {"cpu": "x"}}}),
        "friend": document("users/u1/friends/u2", {"displayName": "Bob", "username": "bob", "since": 1700000000}),
        "file-notification": document("users/u1/fileNotifications/f1",
                                      {"fileName": "a.pdf", "fromName": "Bob", "size": 2048, "url": "https://x",
                                       "createdAt": "ts:2026-12-15T09:00:00Z", "status": "pending"}),
        "session": document("transferSessions/ABCD2345", {"creatorUid": "u2", "joinerUid": None,
                                                         "expiresAt": "ts:2026-12-15T10:10:00Z"}),
        "notebooks": document("crossNotes/u1", {"notebooks": [
            {"id": "n1", "title": "Ideas", "updatedAt": 9, "cards": [
                {"id": "c2", "type": "checklist", "title": "Todo", "items": [{"text": "a", "done": True}, {"text": 5}]},
                {"id": "c3", "type": "text", "content": "b" * 50, "color": "#zz"}]},
            {"id": 7, "title": None}]}),
        "chats": document("orvoChats/u1", {"activeId": "c1", "conversations": [
            {"id": "c1", "title": "Q", "updatedAt": 1760000000000,
             "messages": [{"role": "user", "text": "hi"}, {"role": "assistant", "text": "yo", "sources": [{"url": 3}]}]},
            {"id": "c2", "messages": "none"}]}),
    }
    for name, doc in docs.items():
        seed("cloud_documents", name, "document", doc)
    seed("cloud_documents", "query", "query", [{"document": d} for d in docs.values()] + [{"readTime": "x"}])
    seed("cloud_documents", "odd-values", "document",
         {"name": "x", "fields": {"a": {"integerValue": "99999999999999999999"}, "b": {"timestampValue": "soon"},
                                  "c": {"mapValue": {}}, "d": {"arrayValue": {"values": [{}]}},
                                  "e": {"bytesValue": "@@"}, "f": {"geoPointValue": {"latitude": "x"}},
                                  "showcase": {"stringValue": "x"}, "notebooks": {"arrayValue": {}}}})
    seed("cloud_documents", "function", "function",
         {"result": {"users": [{"uid": "u2", "displayName": "Bob"}, 5, None],
                     "profile": {"uid": "u2", "showcase": [1], "username": ["x"]}},
          "requests": [{"id": "r1", "deviceName": "Tab", "createdAt": "x"}], "uid": "u3",
          "conversations": [{"id": 1}]})
    seed("cloud_documents", "stored-notebooks", "stored-notebooks",
         [{"id": "n2", "cards": [{"id": "c", "type": "checklist", "items": "x"}]}, "x"])


def answers():
    seed("cloud_answers", "auth-error", "error",
         {"error": {"code": 400, "message": "INVALID_LOGIN_CREDENTIALS", "errors": [{"reason": "invalid"}]}})
    seed("cloud_answers", "auth-error-detail", "error",
         {"error": {"code": 400, "message": "TOO_MANY_ATTEMPTS_TRY_LATER : Access disabled"}})
    seed("cloud_answers", "document-error", "error",
         [{"error": {"code": 403, "message": "Missing or insufficient permissions.", "status": "PERMISSION_DENIED"}}])
    seed("cloud_answers", "function-error", "error", {"ok": False, "error": "username-taken"})
    seed("cloud_answers", "html-error", "error", "<html><body>502 Bad Gateway</body></html>")
    seed("cloud_answers", "mfa", "sign-in",
         {"mfaPendingCredential": "pc-1", "mfaInfo": [{"mfaEnrollmentId": "e1", "displayName": "Phone",
                                                       "totpInfo": {}, "enrolledAt": "2026-01-01T00:00:00Z"},
                                                      {"phoneInfo": "+1***"}, 3]})
    seed("cloud_answers", "file-metadata", "sign-in",
         {"name": "friend-files/u1/a.png", "bucket": "b", "size": "2048", "contentType": "image/png",
          "timeCreated": "2026-12-15T10:00:00.000Z", "downloadTokens": "t1,t2", "metadata": {"from": "u2"}})
    seed("cloud_answers", "deployment", "deployment-settings",
         "[cloud]\napi_key = dev-key\nproject_id = velstrom-dev\n\n[agent]\nlocal_base = http://127.0.0.1:5000\n"
         "; comment\n[updates]\nmanifest_url = http://127.0.0.1:9/manifest.json\n")
    seed("cloud_answers", "deployment-bad", "deployment-settings", "[cloud\nkey\n= value\n[]\nx=y=z\n\x00\n")
    seed("cloud_answers", "manifest", "update-manifest",
         {"version": "1.4.0", "build": 142, "notes": "Fixes", "windows": {"url": "https://x/setup.exe",
                                                                         "sha256": "ab" * 32, "size": 1048576}})
    seed("cloud_answers", "manifest-odd", "update-manifest", {"version": 5, "build": "142+", "windows": "x"})


def devstack():
    import base64
    import hashlib
    import hmac

    seed("devstack_http", "get", "cloud-request",
         "GET /v1/projects/velstrom-dev/databases/(default)/documents/users/u1?key=dev&mask.fieldPaths=a%20b+c "
         "HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer x\r\n\r\n")
    seed("devstack_http", "chunked", "cloud-request",
         "POST /upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\nT: 1\r\n\r\n")
    seed("devstack_http", "bad-length", "cloud-request", "PUT /x HTTP/1.0\r\nContent-Length: -5\r\n\r\n")
    boundary = "b0und"
    seed("devstack_http", "multipart", "multipart",
         "multipart/related; boundary=" + boundary + "\n--" + boundary +
         "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{\"name\":\"a.png\"}\r\n--" + boundary +
         "\r\nContent-Type: image/png\r\n\r\nPNGDATA\r\n--" + boundary + "--\r\n")

    def b64(data):
        return base64.urlsafe_b64encode(data).rstrip(b"=")

    head = b64(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
    claims = b64(json.dumps({"sub": "u1", "aud": "velstrom-dev", "exp": 1900000000}).encode())
    signature = b64(hmac.new(b"dev-signing-key", head + b"." + claims, hashlib.sha256).digest())
    seed("devstack_http", "token", "token", head + b"." + claims + b"." + signature)
    seed("devstack_http", "token-none", "token", b64(b'{"alg":"none"}') + b"." + claims + b".")
    seed("devstack_http", "firestore", "firestore",
         {"fields": {"a": {"integerValue": "5"}, "b": {"mapValue": {"fields": {"c": {"stringValue": "x"}}}},
                     "d": {"arrayValue": {"values": [{"doubleValue": "NaN"}, {"timestampValue": "2026-01-01T00:00:00Z"}]}}},
          "paths": ["b.c", "`a`", "d..x"],
          "structuredQuery": {"from": [{"collectionId": "users"}],
                              "where": {"fieldFilter": {"field": {"fieldPath": "a"}, "op": "GREATER_THAN",
                                                        "value": {"integerValue": "1"}}},
                              "orderBy": [{"field": {"fieldPath": "b.c"}, "direction": "DESCENDING"}], "limit": 5}})
    seed("devstack_http", "relay-request", "relay-request",
         "POST /agent/pc-1/files/receive_peer HTTP/1.1\r\nConnection: keep-alive, Upgrade\r\n"
         "Content-Length: 5\r\n\r\nhello")
    seed("devstack_http", "relay-answer", "relay-answer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nKeep-Alive: 5\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
    seed("devstack_http", "relay-until-close", "relay-answer", "HTTP/1.0 200 OK\r\n\r\nbody until close")
    seed("devstack_http", "agent-upload", "agent-upload",
         "multipart/form-data; boundary=\"velstrom-1f\"\n--velstrom-1f\r\n"
         "Content-Disposition: form-data; name=\"peer_name\"\r\n\r\nDesk\r\n--velstrom-1f\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".bin\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n\r\n--velstrom-1\r\r\n\r\n--velstrom-1f--\r\n")


# What the desktop's network stack sends for its agent calls, captured from Qt.
DESKTOP_HEADERS = ("Host: 127.0.0.1:8788\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
                   "X-Velstrom-Client: desktop\r\nAuthorization: Bearer agent-token-1\r\nX-Velstrom-Agent-Id: {agent}\r\n")
QT_TAIL = "Connection: Keep-Alive\r\nAccept-Encoding: zstd, br, gzip, deflate\r\nAccept-Language: en,*\r\nUser-Agent: Mozilla/5.0\r\n"


def desktop_request(method, path, body=b"", agent="pc-1", extra=""):
    head = method + " " + path + " HTTP/1.1\r\n" + DESKTOP_HEADERS.format(agent=agent) + extra
    if body:
        head += "Content-Length: %d\r\n" % len(body)
    return (head + QT_TAIL + "\r\n").encode() + body


def relay_seed(name, scenario, client, answer=None):
    """A relay exchange: what the client sends, then what the agent answers."""
    payload = client if isinstance(client, bytes) else client.encode()
    if answer is not None:
        payload += b"\n=== agent ===\n" + (answer if isinstance(answer, bytes) else answer.encode())
    seed("relay", name, scenario, payload)


def relay_recorded(base):
    """The agent simulator's own answers, as the relay reads them from it."""
    import socket
    from urllib.parse import urlparse

    where = urlparse(base)

    def raw(request):
        with socket.create_connection((where.hostname, where.port), timeout=5) as connection:
            connection.sendall(request)
            answer = b""
            while chunk := connection.recv(65536):
                answer += chunk
        return answer

    def forwarded(method, path, body=b""):
        # The relay passes the desktop's fields on and asks for one exchange per connection.
        head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8788\r\nAccept: application/json\r\n"
        if body:
            head += "Content-Type: application/json\r\nContent-Length: %d\r\n" % len(body)
        return raw((head + "Connection: close\r\n\r\n").encode() + body)

    relay_seed("sim-stats", "forward", desktop_request("GET", "/stats"), forwarded("GET", "/stats"))
    relay_seed("sim-running", "keep-open", desktop_request("GET", "/runninggame"), forwarded("GET", "/runninggame"))
    relay_seed("sim-ping", "early", desktop_request("GET", "/ping"), forwarded("GET", "/ping"))
    body = b'{"name":"Focus"}'
    relay_seed("sim-macro", "forward", desktop_request("POST", "/macros/run/m%2F1", body),
               forwarded("POST", "/macros/run/m%2F1", body))
    relay_seed("sim-missing", "forward", desktop_request("DELETE", "/macros/delete/x"),
               forwarded("DELETE", "/macros/delete/x"))


def relay():
    ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{\"cpu\":1.5}"
    boundary = "boundary_.oOo._/B2iQNRAi8m1/LzFy27NC3RBTvTFc237"
    upload = ("--" + boundary + "\r\nContent-Disposition: form-data; name=\"peer_name\"\r\n\r\nDesk\r\n--" + boundary +
              "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\nhello from the desktop\n\r\n--" + boundary + "--\r\n").encode()
    multipart = 'Content-Type: multipart/form-data; boundary="' + boundary + '"\r\nMIME-Version: 1.0\r\n'
    received = b'{"status":"ok","filename":"notes.txt","size":23}'
    received_answer = ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                       "Connection: close\r\n\r\n" % len(received)).encode() + received
    upload_request = desktop_request("POST", "/files/receive_peer", upload, extra=multipart).replace(
        b"Content-Type: application/json\r\n", b"", 1)
    relay_seed("upload", "forward", upload_request, received_answer)
    relay_seed("upload-refused-early", "early", upload_request,
               "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: 17\r\n"
               "Connection: close\r\n\r\n{\"error\":\"large\"}")
    relay_seed("upload-client-gone", "client-gone", upload_request[:len(upload_request) - 60], received_answer)
    relay_seed("sub-path", "forward", desktop_request("GET", "/games?refresh=1", agent="pc-sub"), ok)
    relay_seed("chunked-upload", "forward",
               "POST /notify HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-1\r\nTransfer-Encoding: chunked\r\n"
               "\r\n5\r\nhello\r\n7;ext=1\r\n, relay\r\n0\r\nX-Trailer: t\r\n\r\n",
               "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nhello, relay")
    relay_seed("chunked-answer", "forward", desktop_request("GET", "/activity/log"),
               "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
               "6\r\nstream\r\n9;x=y\r\ned answer\r\n0\r\n\r\n")
    until_close = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nstreamed answer"
    relay_seed("until-close", "forward", desktop_request("GET", "/activity"), until_close)
    relay_seed("until-close-http10", "forward",
               "GET /activity HTTP/1.0\r\nX-Velstrom-Agent-Id: pc-1\r\n\r\n", until_close)
    relay_seed("continue", "forward",
               desktop_request("POST", "/clipboard/set", b'{"text":"x"}', extra="Expect: 100-continue\r\n"),
               "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\nX-Agent: sim\r\n\r\n")
    relay_seed("head", "forward", desktop_request("HEAD", "/phone/photos/file/1"),
               "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 2048\r\n\r\n")
    relay_seed("not-modified", "keep-open", desktop_request("GET", "/games", extra="If-None-Match: \"v1\"\r\n"),
               "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n")
    relay_seed("keep-open-length", "keep-open", desktop_request("GET", "/stats"), ok.replace("close", "keep-alive"))
    relay_seed("keep-open-until-close", "keep-open", desktop_request("GET", "/stats"), until_close)
    relay_seed("pipelined", "forward", desktop_request("GET", "/stats") + desktop_request("GET", "/sessions")
               + desktop_request("POST", "/macros/run/a", b"{}"), ok)
    relay_seed("hop-by-hop", "forward",
               "GET /stats HTTP/1.1\r\nHost: relay\r\nX-Velstrom-Agent-Id: pc-1\r\nConnection: keep-alive, X-Hop\r\n"
               "X-Hop: secret\r\nKeep-Alive: timeout=5\r\nProxy-Authorization: Basic eA==\r\nConnection: X-Other\r\n"
               "X-Other: 1\r\nTE: trailers\r\nX-End: kept\r\n\r\n",
               "HTTP/1.1 200 OK\r\nConnection: X-Agent-Hop\r\nX-Agent-Hop: 1\r\nProxy-Authenticate: x\r\n"
               "Content-Length: 2\r\n\r\nok")
    relay_seed("agent-gone-length", "agent-gone", desktop_request("GET", "/phone/photos/file/1"),
               "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100\r\n\r\nonly part")
    relay_seed("agent-gone-chunked", "agent-gone", desktop_request("GET", "/activity/log"),
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nstream\r\n9\r\ned")
    relay_seed("agent-silent", "forward", desktop_request("GET", "/stats"), "")
    relay_seed("agent-garbage", "forward", desktop_request("GET", "/stats"), "<html>portal</html>\r\n\r\n")
    relay_seed("agent-upgrade", "forward", desktop_request("GET", "/live"),
               "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n")
    relay_seed("unknown-agent", "forward", desktop_request("POST", "/notify", b'{"a":1}', agent="pc-unknown"), ok)
    relay_seed("invalid-agent", "forward", desktop_request("GET", "/stats", agent="../pc-1"), ok)
    relay_seed("agent-gone-away", "forward", desktop_request("GET", "/stats", agent="pc-gone"), ok)
    relay_seed("no-agent", "forward", "GET /stats HTTP/1.1\r\nHost: relay\r\nAuthorization: Bearer t\r\n\r\n", ok)
    relay_seed("service", "forward", "GET / HTTP/1.1\r\nHost: relay\r\n\r\n")
    relay_seed("own-path", "forward", "POST /_relay/agents HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
    relay_seed("odd-framing", "forward",
               "POST /notify HTTP/1.1\r\nX-Velstrom-Agent-Id: pc-1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
               ok)
    relay_seed("unknown-coding", "forward",
               "POST /notify HTTP/1.1\r\nX-Velstrom-Agent-Id: pc-1\r\nTransfer-Encoding: gzip\r\n\r\nxyz", ok)
    relay_seed("bad-chunk", "forward",
               "POST /notify HTTP/1.1\r\nX-Velstrom-Agent-Id: pc-1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n", ok)
    relay_seed("bad-head", "forward", "GET /stats HTTP/1.1\r\nX-Velstrom-Agent-Id: pc-1\r\n folded\r\n\r\n", ok)
    # Heads near and over the relay's 64 KiB limit: the number pads the head by that many KiB.
    relay_seed("long-head", "forward 63", desktop_request("GET", "/stats"), ok)
    relay_seed("too-long-head", "forward 70", desktop_request("GET", "/stats"), ok)
    relay_seed("far-too-long-head", "forward 200", desktop_request("GET", "/stats"), ok)
    # Inputs that once found faults in the relay, kept as they were found.
    relay_seed("found-cr-in-field-name", "forward",
               "GET /stats HTTP/1.1\r\nHost: 127.0*0.1:8788\r\nX-Velstrom-Agent-Id: pc-1\r\n\r27.0*0.1:8788\r\n"
               "X-Velstrom-Agent-Id: pc-1\r\n\r\n\n=== agccation/json\r\nContent-Length: 11\r\nConnection: close\r\n"
               "\r\n{\"cpu\":1.5}")
    relay_seed("found-answer-reset-away", "forward",
               b"GET /stats HTTP/1.1\r\nHost: 127.0.0.1:8788\r\nX-Velwtrom-Agent-Id: pc-1\r\n\r\n\n=== agenP/2.1 200 OK\r\n"
               b"Ctonent-" + b"\xff" * 8 + b"Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
               b"{\"cpu\":1.5}")
    relay_seed("found-head-in-one-burst", "forward 100", "")
    stats = (b'{"cpu":12.5,"cpu_temp":0,"cpu_temp_reliable":false,"drives":[{"drive":"/","free":209.7,"percent":22.5,'
             b'"total":270.6,"total_gb":270.6,"used":60.9,"used_gb":60.9}],"gpu":0,"ram":41.2,"ram_total_gb":15.6,'
             b'"ram_used_gb":6.4,"uptime":"6h 43m"}')
    relay_seed("found-answer-tail-held", "forward",
               desktop_request("GET", "/stats") + desktop_request("GET", "/sessions"),
               b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
               % len(stats) + stats)
    relay_seed("coding-before-chunked", "forward",
               "POST /notify HTTP/1.1\r\nX-Velstrom-Agent-Id: pc-1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
               "3\r\nabc\r\n0\r\n\r\n", ok)
    relay_seed("answer-coding-before-chunked", "forward", desktop_request("GET", "/activity/log"),
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
    relay_seed("register", "register", '{"agent_id":"pc-1","base":"http://127.0.0.1:5000"}')
    relay_seed("register-other", "register-chunked", '{"agent_id":"pc-2","base":"http://127.0.0.1:5000/agent"}')
    relay_seed("register-taken", "register", '{"agent_id":"pc-1","base":"http://[::1]:5001"}')
    relay_seed("register-bad", "register", '{"agent_id":"pc/1","base":"http://example.com:5000"}')


if __name__ == "__main__":
    if len(sys.argv) > 1:
        record(sys.argv[1].rstrip("/"))
        relay_recorded(sys.argv[1].rstrip("/"))
    handmade()
    cloud()
    answers()
    devstack()
    relay()
