"""Types for the entry scripts' named arguments, refused with a line that says why."""
import argparse


def at_least(minimum, what):
    """An argparse type: a whole number no less than minimum; anything else is not `what`."""
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            value = minimum - 1
        if value < minimum:
            raise argparse.ArgumentTypeError(f"'{text}' is not {what}")
        return value
    return parse


positive = at_least(1, "a positive whole number")
