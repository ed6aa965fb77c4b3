#!/usr/bin/env python3
"""Solves constraint systems as linear programs with SciPy's linprog.

Input (one file): for each system a line "system <variables>", then one
line per constraint "c <relation> <strength> <constant> <terms> (<variable>
<coefficient>)...", relation -1 for <=, 0 for =, 1 for >= (the expression
related to zero), then "end". Required constraints (strength >= 1000) are
constraints of the program; the others add their error, weighted by their
strength, to the objective. Output: one line per system, "solution" and the
variables' values, or "infeasible".
"""
import sys

import numpy as np
from scipy.optimize import linprog

REQUIRED = 1000.0


def solve(n, constraints):
    # Columns: the variables, then the error columns the optional constraints add.
    errors = 0
    for relation, strength, _, _ in constraints:
        if strength < REQUIRED:
            errors += 2 if relation == 0 else 1
    width = n + errors
    cost = np.zeros(width)
    a_eq, b_eq, a_ub, b_ub = [], [], [], []
    column = n
    for relation, strength, constant, terms in constraints:
        row = np.zeros(width)
        for variable, coefficient in terms:
            row[variable] += coefficient
        if strength >= REQUIRED:
            if relation == 0:
                a_eq.append(row)
                b_eq.append(-constant)
            elif relation < 0:
                a_ub.append(row)
                b_ub.append(-constant)
            else:
                a_ub.append(-row)
                b_ub.append(constant)
            continue
        if relation == 0:
            row[column] = -1.0
            row[column + 1] = 1.0
            cost[column] = cost[column + 1] = strength
            column += 2
            a_eq.append(row)
            b_eq.append(-constant)
        elif relation < 0:
            row[column] = -1.0
            cost[column] = strength
            column += 1
            a_ub.append(row)
            b_ub.append(-constant)
        else:
            row = -row
            row[column] = -1.0
            cost[column] = strength
            column += 1
            a_ub.append(row)
            b_ub.append(constant)
    bounds = [(None, None)] * n + [(0, None)] * errors
    result = linprog(cost,
                     A_ub=np.array(a_ub) if a_ub else None,
                     b_ub=np.array(b_ub) if b_ub else None,
                     A_eq=np.array(a_eq) if a_eq else None,
                     b_eq=np.array(b_eq) if b_eq else None,
                     bounds=bounds, method="highs",
                     options={"primal_feasibility_tolerance": 1e-10,
                              "dual_feasibility_tolerance": 1e-10})
    if result.status != 0:
        return None
    return result.x[:n]


def main():
    out = []
    with open(sys.argv[1]) as f:
        n = 0
        constraints = []
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "system":
                n = int(parts[1])
                constraints = []
            elif parts[0] == "c":
                relation, strength, constant = int(parts[1]), float(parts[2]), float(parts[3])
                count = int(parts[4])
                terms = [(int(parts[5 + 2 * i]), float(parts[6 + 2 * i])) for i in range(count)]
                constraints.append((relation, strength, constant, terms))
            elif parts[0] == "end":
                x = solve(n, constraints)
                if x is None:
                    out.append("infeasible")
                else:
                    out.append("solution " + " ".join(repr(float(v)) for v in x))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
