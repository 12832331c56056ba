"""How every entry script ends: with its main's exit status, or with one line for output that
could not be written, never with a traceback."""
import os
import signal
import sys


def run(main):
    """Runs main() and returns the status to exit with. A reader that stops early (`| head`)
    ends the script quietly, as it ends any Unix filter, with the status a shell gives a filter
    that SIGPIPE killed; output that cannot be written (a full disk) is one line on standard
    error and status 1."""
    prog = os.path.basename(sys.argv[0])
    try:
        status = main()
        sys.stdout.flush()
        return status
    except BrokenPipeError:
        _drop_stdout()
        return 128 + signal.SIGPIPE
    except OSError as e:
        # A file the script names is its own business; this is a write with no name, its output.
        if e.filename is not None:
            raise
        _drop_stdout()
        print(f"{prog}: cannot write its output: {e.strerror}", file=sys.stderr)
        return 1


def _drop_stdout():
    # Python flushes standard output once more at exit, and would fail there a second time.
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
