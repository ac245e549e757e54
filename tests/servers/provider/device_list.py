"""The device list's answer, written so that a test decides the exact text of every name.

The rows come from the setting "devices" (objects whose values are texts, numbers or null). Their
texts go out as every other answer's texts do (wire.py: as they are, raw UTF-8), with one
difference: a backslash is written as it is, so a row can put a JSON escape sequence on the wire
(the text "\\u00e9" or "\\n" in the control request's JSON). A double quote that no backslash
escapes, or a backslash at the very end, would end the client's string early: such a text is
refused. When a test needs bytes no row can give, the setting "devices_content" (a JSON text)
replaces the answer's whole "content".
"""

import json

import wire


def check_text(text):
    """Raises ValueError unless text can stand between the double quotes of a JSON string."""
    position = 0
    while position < len(text):
        if text[position] == "\\":
            if position + 1 == len(text):
                raise ValueError("a device text cannot end in a lone backslash: %r" % text)
            position += 2
            continue
        if text[position] == '"':
            raise ValueError("a double quote in a device text needs a backslash before it: %r" % text)
        position += 1


def _value(value):
    if isinstance(value, str):
        check_text(value)
        return '"' + value + '"'
    if value is None or isinstance(value, (bool, int, float)):
        return wire.encode(value)
    raise ValueError("device values are texts, numbers or null: %r" % (value,))


def content_text(rows):
    """The "content" array of rows as the answer writes it."""
    if not isinstance(rows, list) or not all(isinstance(row, dict) for row in rows):
        raise ValueError("devices is a list of objects")
    return "[" + ",".join("{" + ",".join(wire.encode(str(name)) + ":" + _value(value)
                                         for name, value in row.items()) + "}" for row in rows) + "]"


def check_content(text):
    """Raises ValueError unless text is a JSON text (raw control characters allowed, as the client reads them)."""
    if not isinstance(text, str):
        raise ValueError("devices_content is a JSON text")
    try:
        json.loads(text, strict=False)
    except ValueError as error:
        raise ValueError("devices_content is not JSON: %s" % error)


def answer_body(settings):
    """The device list's whole answer: the envelope with the rows (or the raw content) as content."""
    content = settings.devices_content if settings.devices_content is not None else content_text(settings.devices)
    return ('{"status":200,"content":' + content + ',"message":' + wire.encode(wire.OK_MESSAGE) + "}").encode("utf-8")
