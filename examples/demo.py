"""A short tour of quarmel: units from text, conversion, arithmetic, comparison and text forms."""

from quarmel import LogQuarmel, Quarmel


def show(label, value):
    print(f"{label:<44} {value}")


def main():
    km = Quarmel.unit("km")
    hr = Quarmel.unit("hr")
    speed = 90 * km / hr
    show("90 km / 1 hr", speed)
    show("  in m/s", speed.as_unit("m/s"))
    show("  as a number of mph", speed.as_number("mi/hr"))

    g = Quarmel.constant("earth gravity")
    show("earth gravity", g)
    show("  latex", g.latex())
    show("  in words", g.descriptive())

    boiling = 100 * Quarmel.unit("degree Celsius")
    show("100 °C in kelvin", boiling.as_unit("K"))
    show("100 °C in °F, to 9 decimals", round(boiling.as_unit("°F"), 9))
    show("32 °F in kelvin, to 9 decimals", round((32 * Quarmel.unit("°F")).as_unit("K"), 9))
    expansion = 2e-5 / Quarmel.unit("°C")
    show("expansion 2e-5 per °C, per kelvin", expansion.as_unit("1/K"))

    force = Quarmel.unit("kg.m/s2") * 3
    work = force * Quarmel.unit("ft")
    show("3 kg.m/s2 * 1 ft", work)
    show("  in joules", work.as_unit("J"))

    mixed = Quarmel.unit("kg.m2/s2") / Quarmel.unit("J") * Quarmel.unit("W")
    show("kg.m2/s2 / J * W, simplified", mixed.simplify())

    smoot = Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m"))
    bridge = 364.4 * smoot
    show("364.4 smoot in meters", bridge.as_unit("m").round_sfig(4))

    show("1 mi > 1600 m", Quarmel.unit("mi") > 1600 * Quarmel.unit("m"))
    show("1 km == 1000 m", Quarmel.unit("km") == 1000 * Quarmel.unit("m"))
    try:
        Quarmel.unit("m") + Quarmel.unit("s")
    except TypeError as error:
        show("1 m + 1 s", f"TypeError: {error}")

    show("Avogadro's constant", Quarmel.constant("N_A"))

    db = LogQuarmel.unit("dB")
    gain = 3 * db + LogQuarmel.unit("B")
    show("3 dB + 1 B", gain)
    show("  as a ratio", float(gain))
    show("  in nepers", gain.as_unit(LogQuarmel.unit("Np")))
    show("2 m * 20 dB", 2 * Quarmel.unit("m") * (20 * db))


if __name__ == "__main__":
    main()
