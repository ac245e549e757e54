"""The stand-in provider's adjustable behaviour (command line at start, control interface later)."""

import copy

DEFAULT_DEVICES = [
    {"imei": "356938035643809", "name": "Pixel 7", "associationDate": "2024-05-02T10:15:00",
     "nickname": "Celular de teste"},
]

# name: (default, kind); a kind is what a value set through the control interface must be.
FIELDS = {
    "polling_interval": (1, int),        # seconds between the client's approval polls
    "code_ttl": (120, (int, float)),     # seconds a device code waits for the phone
    "token_ttl": (300, (int, float)),    # access token lifetime, sent as "expiresInSeconds"
    "auto_approve": (None, (int, float)),  # seconds until the phone approves by itself; None: never
    "access_token_bytes": (32, int),     # random bytes of an access token (hex text twice as long)
    "devices": (DEFAULT_DEVICES, list),  # the device list's rows
    "devices_content": (None, str),      # JSON text answered as the device list instead of the rows
    "require_association": (False, bool),  # refuse computers no phone associated (association.py)
}


class Settings:
    def __init__(self, **start):
        self._start = dict(start)
        self.reset()

    def reset(self):
        for name, (default, _) in FIELDS.items():
            setattr(self, name, copy.deepcopy(self._start.get(name, default)))

    def update(self, values):
        """Sets the given fields; raises ValueError for an unknown name or a value of the wrong kind."""
        for name, value in values.items():
            if name not in FIELDS:
                raise ValueError("unknown setting %r" % name)
            kind = FIELDS[name][1]
            nullable = FIELDS[name][0] is None
            wrong_bool = isinstance(value, bool) and kind is not bool
            if not (value is None and nullable) and (wrong_bool or not isinstance(value, kind)):
                raise ValueError("bad value for %s: %r" % (name, value))
        for name, value in values.items():
            setattr(self, name, copy.deepcopy(value))

    def snapshot(self):
        return {name: copy.deepcopy(getattr(self, name)) for name in FIELDS}
