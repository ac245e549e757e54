"""The provider's answers as the desktop client reads them.

The client's JSON reader takes a string value up to the next double quote and decodes no escape
sequence, and only the blank counts as white space. So answers are written without any white
space between tokens and with string values as they are: a PEM keeps its raw line feeds, a
message its raw UTF-8. A value that holds a double quote or a backslash could not be read back,
so encoding one is a programming error here.

Every answer is an envelope: "status" (200 success, 204 nothing to report, anything else a
failure), "content" (text, object or array) and "message" (UTF-8 text); the device-code service
adds "error" to its failures.
"""

OK_MESSAGE = "Sucesso"


def encode(value):
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        if '"' in value or "\\" in value:
            raise ValueError("the client cannot read a string holding a double quote or backslash: %r" % value)
        return '"' + value + '"'
    if isinstance(value, dict):
        return "{" + ",".join(encode(str(name)) + ":" + encode(item) for name, item in value.items()) + "}"
    if isinstance(value, (list, tuple)):
        return "[" + ",".join(encode(item) for item in value) + "]"
    raise TypeError("cannot encode %r" % (value,))


def envelope(status, content=None, message=None, error=None):
    document = {"status": status, "content": content, "message": message}
    if error is not None:
        document["error"] = error
    return document


def ok(content):
    return envelope(200, content, OK_MESSAGE)
