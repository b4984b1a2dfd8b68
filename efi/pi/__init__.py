"""The PI firmware storage formats (PI specification, volume 3): firmware files and their
sections, dependency expressions, firmware volumes. Every reader raises FormatError with a
one-line message that says where the input is wrong."""


class FormatError(ValueError):
    """Input that is not a well-formed firmware file, section, expression or volume."""
